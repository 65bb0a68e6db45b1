// The quadratic part of an expression: rows by ascending variable index, each
// holding the coefficients of its pairs. The pair (a, b) is stored once, in
// row min(a, b) under column max(a, b); (a, a) is row a, column a.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/term/linear.hpp"

namespace ov::core {

// One row: the row's variable and the coefficients of its pairs.
struct TwoVarTerm {
  std::uint32_t idx = 0;
  Neighborhood neighborhood;
};

class Quadratic {
 public:
  // The coefficient of the pair, 0.0 when missing (either index order).
  // A point read of the row, then of the column (with_entry).
  double get(std::uint32_t a, std::uint32_t b) const;
  // The pair's coefficient slot, created holding 0.0 (with its row) when
  // missing. Valid until the next call on this part, read or write.
  double& entry(std::uint32_t a, std::uint32_t b);
  // Multiplies every non-zero coefficient by x; x zero removes every row (the
  // part itself stays).
  void scale(double x);

  // The rows, ascending by index. A row may hold no entry, or only zeros.
  std::span<const TwoVarTerm> rows() const { return adj_.entries(); }
  // The row of `idx`, created empty when missing.
  TwoVarTerm& row_entry(std::uint32_t idx) { return adj_.entry(idx); }
  // The rows for in-place edits (indices must stay ascending).
  std::vector<TwoVarTerm>& rows_mut() { return adj_.storage(); }
  void reserve_rows(std::size_t n) { adj_.reserve(n); }

  bool has_nonzero() const;
  // The non-zero terms as product terms, each coefficient multiplied by x
  // as in a product whose other factor has the offset x (an offset of 0.0
  // is an absent constant: against an infinite coefficient it gives 0.0).
  // Defined with the expression products, which scale by the same rule.
  std::vector<ProductTerm> scaled_products(double x) const;

  // Calls f(row, column, coefficient) for every non-zero term in row and
  // column order.
  template <typename F>
  void for_each_nonzero(F&& f) const {
    for (const TwoVarTerm& r : rows()) {
      for (const OneVarTerm& t : r.neighborhood.entries()) {
        if (!is_zero(t.bias)) f(r.idx, t.idx, t.bias);
      }
    }
  }

 private:
  SortedTerms<TwoVarTerm> adj_;
};

// Steps through the non-zero terms of a quadratic part, rows ascending and
// within a row columns ascending. The part must not change meanwhile.
class QuadraticCursor {
 public:
  struct Term {
    std::uint32_t row;
    std::uint32_t column;
    double coefficient;
  };
  QuadraticCursor() = default;
  explicit QuadraticCursor(const Quadratic& q) : rows_(q.rows()) {}
  std::optional<Term> next() {
    while (true) {
      while (pos_ < columns_.size()) {
        const OneVarTerm& t = columns_[pos_++];
        if (!is_zero(t.bias)) return Term{row_idx_, t.idx, t.bias};
      }
      if (row_pos_ >= rows_.size()) return std::nullopt;
      const TwoVarTerm& r = rows_[row_pos_++];
      row_idx_ = r.idx;
      columns_ = r.neighborhood.entries();
      pos_ = 0;
    }
  }

 private:
  std::span<const TwoVarTerm> rows_;
  std::span<const OneVarTerm> columns_;
  std::size_t row_pos_ = 0;
  std::size_t pos_ = 0;
  std::uint32_t row_idx_ = 0;
};

}  // namespace ov::core
