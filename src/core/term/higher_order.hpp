// The higher-order part of an expression: the coefficient of each product of
// three or more factors, keyed by its index list sorted ascending (repeats
// allowed: [1, 1, 2] and [1, 2] are different terms).
//
// The table is a hash map with a random key pair of its own, drawn when the
// table is made, that iterates in insertion order; a copy keeps the key pair
// and the order. Two tables with equal terms may iterate differently, so
// whatever needs an order independent of history sorts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/product.hpp"
#include "core/term/coefficient.hpp"
#include "core/term/index_list.hpp"
#include "util/hash.hpp"
#include "util/index_map.hpp"

namespace ov::core {

// Hash of an index list over its length and then its indices.
struct IndexListHash {
  util::HashKeys keys = util::HashKeys::fresh();
  using is_transparent = void;
  std::size_t operator()(std::span<const std::uint32_t> l) const {
    return util::hash_indices(keys, l);
  }
  std::size_t operator()(const IndexList& l) const { return (*this)(l.span()); }
};

struct IndexListEq {
  using is_transparent = void;
  bool operator()(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) const {
    return std::ranges::equal(a, b);
  }
};

class HigherOrder {
 public:
  using Table = util::IndexMap<IndexList, double, IndexListHash, IndexListEq>;

  // An empty table with a fresh key pair.
  HigherOrder() = default;
  // An empty table with room for n entries and a fresh key pair.
  static HigherOrder with_capacity(std::size_t n);

  // The coefficient of the product of `list` (any order), 0.0 when missing.
  double get(std::span<const std::uint32_t> list) const;
  // The product's coefficient slot, created holding 0.0 under the sorted
  // list when missing. Valid until the next change of this part.
  double& entry(std::span<const std::uint32_t> list);
  double& entry(IndexList list);
  // Multiplies every non-zero coefficient by x; x zero removes every entry
  // and draws a fresh key pair.
  void scale(double x);
  // Equality of coefficients both ways (a stored 0.0 equals a missing entry;
  // NaN is never equal).
  bool eq(const HigherOrder& other) const;

  // Entries in table order (stored zeros included): pairs (sorted list,
  // coefficient).
  const Table& entries() const { return table_; }
  Table::const_iterator begin() const { return table_.begin(); }
  Table::const_iterator end() const { return table_.end(); }
  std::size_t size() const { return table_.size(); }
  bool empty() const { return table_.empty(); }
  void reserve(std::size_t n) { table_.reserve(n); }

  bool has_nonzero() const;
  // The non-zero terms as product terms, each coefficient multiplied by x
  // as in a product whose other factor has the offset x (an offset of 0.0
  // is an absent constant: against an infinite coefficient it gives 0.0).
  // Defined with the expression products, which scale by the same rule.
  std::vector<ProductTerm> scaled_products(double x) const;
  // The table for in-place edits of coefficients (keys must stay unchanged).
  Table& table_mut() { return table_; }

 private:
  Table table_;
};

}  // namespace ov::core
