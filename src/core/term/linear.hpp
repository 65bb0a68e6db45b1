// The linear part of an expression and the Neighborhood it is made of: one
// coefficient per variable index, read in ascending index order.
//
// Zero rules shared by every term store: a missing term reads 0.0; a term
// whose additions cancel keeps its slot holding 0.0 (a "stored zero"), which
// readers of non-zero terms skip (see is_zero).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/product.hpp"
#include "core/term/coefficient.hpp"
#include "core/term/sorted_terms.hpp"

namespace ov::core {

// One variable index with its coefficient.
struct OneVarTerm {
  std::uint32_t idx = 0;
  double bias = 0.0;
};

// Coefficients by variable index, strictly ascending by index.
class Neighborhood : public SortedTerms<OneVarTerm> {
 public:
  // The coefficient of `idx`, 0.0 when missing: a point read (with_entry).
  double get(std::uint32_t idx) const {
    return with_entry(idx, [](const OneVarTerm* t) { return t ? t->bias : 0.0; });
  }
  // Adds c to the coefficient of `idx`: nothing happens for a zero c; a new
  // index is inserted with c; a sum of 0.0 stays stored.
  void add(std::uint32_t idx, double c) {
    if (!is_zero(c)) add_to(idx, c);
  }
  // `add` for every term of an ascending list, in list order. A long list is
  // merged in one pass instead of looked up term by term.
  void add_all(std::span<const OneVarTerm> terms);
  // Multiplies every non-zero coefficient by x; x zero removes every entry.
  void scale(double x);
  // Keeps the non-zero entries only, each negated.
  void negate_nonzero();
  bool has_nonzero() const;
};

// The linear terms of an expression.
class Linear {
 public:
  Neighborhood biases;

  void add(std::uint32_t idx, double c) { biases.add(idx, c); }
  double get(std::uint32_t idx) const { return biases.get(idx); }
  // Every stored entry (stored zeros included), ascending by index.
  std::span<const OneVarTerm> entries() const { return biases.entries(); }
  std::size_t size() const { return biases.size(); }
  bool empty() const { return biases.empty(); }
  void reserve(std::size_t n) { biases.reserve(n); }
  void scale(double x) { biases.scale(x); }
  bool has_nonzero() const { return biases.has_nonzero(); }

  // The non-zero terms as product terms, each coefficient multiplied by x
  // as in a product whose other factor has the offset x (an offset of 0.0
  // is an absent constant: against an infinite coefficient it gives 0.0).
  // Defined with the expression products, which scale by the same rule.
  std::vector<ProductTerm> scaled_products(double x) const;
};

}  // namespace ov::core
