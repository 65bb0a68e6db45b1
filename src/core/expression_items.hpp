// The walks over an expression's terms and variables. Renderers, writers,
// evaluation, substitution and hashing rely on their order:
//   1. linear terms by ascending index;
//   2. quadratic terms row by row, within a row by column (row index first);
//   3. higher-order terms in the table's order, each list ascending;
//   4. the constant, only when the offset is non-zero.
// Terms with a zero coefficient are skipped. Each walk is lazy and reads the
// expression where it stands: the expression must not change while a walk is
// alive.
//
// Each walk has `next()` (an empty optional at the end) and can be used in a
// range-for loop.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "core/expression.hpp"
#include "core/index_positions.hpp"

namespace ov::core {

// Range-for support for a walk with `std::optional<T> next()`.
template <typename Walk, typename T>
class NextRange {
 public:
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(Walk* walk) : walk_(walk), current_(walk->next()) {}
    const T& operator*() const { return *current_; }
    const T* operator->() const { return &*current_; }
    iterator& operator++() {
      current_ = walk_->next();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !current_; }

   private:
    Walk* walk_ = nullptr;
    std::optional<T> current_;
  };
  iterator begin() { return iterator(static_cast<Walk*>(this)); }
  std::default_sentinel_t end() { return {}; }
};

// One non-zero term by index: the indices (empty for the constant; valid until
// the next step) and the coefficient.
struct TermView {
  std::span<const std::uint32_t> indices;
  double coefficient = 0.0;
};

// The non-zero terms by index, in the order above; allocates nothing.
class ExpressionTerms : public NextRange<ExpressionTerms, TermView> {
 public:
  explicit ExpressionTerms(const Expression& e);
  std::optional<TermView> next();

 private:
  enum class Phase : std::uint8_t { Linear, Quadratic, HigherOrder, Constant, Done };
  const Expression* expr_;
  Phase phase_ = Phase::Linear;
  std::span<const OneVarTerm> linear_;
  std::size_t pos_ = 0;
  QuadraticCursor quadratic_;
  std::uint32_t pair_[2] = {0, 0};
  HigherOrder::Table::const_iterator ho_it_;
  HigherOrder::Table::const_iterator ho_end_;
};

// One term with its variables as handles (each holding a reference to the
// expression's environment); the constant has no variables.
struct TermItem {
  std::vector<VarRef> variables;
  double coefficient = 0.0;
};

// ExpressionItems: the non-zero terms as (variables, coefficient).
class ExpressionItems : public NextRange<ExpressionItems, TermItem> {
 public:
  explicit ExpressionItems(const Expression& e) : env_(&e.envidx), terms_(e) {}
  std::optional<TermItem> next();

 private:
  const SharedEnvironment* env_;
  ExpressionTerms terms_;
};

// ExpressionVariableIndices: each index of the non-zero terms once, in order of
// first appearance. Reads no environment.
class ExpressionVariableIndices : public NextRange<ExpressionVariableIndices, std::uint32_t> {
 public:
  explicit ExpressionVariableIndices(const Expression& e);
  std::optional<std::uint32_t> next();

 private:
  ExpressionTerms terms_;
  std::span<const std::uint32_t> pending_;
  // Linear indices are distinct already; the set is needed only when other
  // terms follow them. (Positions by index: a table read per index while the
  // indices are dense, no hashing.)
  bool dedup_;
  IndexPositions seen_;
};

// The variables of ExpressionVariableIndices whose vtype is not
// InvertedBinary, as handles, read under one read lock of the environment.
// VariableNotExisting for the first one that has been deleted.
Result<std::vector<VarRef>> expression_variables(const Expression& e);

// QuadraticTermRefs: the non-zero quadratic terms as (row variable, column
// variable, coefficient), rows and columns ascending.
struct QuadraticTermRef {
  VarRef row;
  VarRef column;
  double coefficient;
};
class QuadraticTermRefs : public NextRange<QuadraticTermRefs, QuadraticTermRef> {
 public:
  explicit QuadraticTermRefs(const Expression& e);
  std::optional<QuadraticTermRef> next();

 private:
  const SharedEnvironment* env_;
  QuadraticCursor cursor_;
};

// QuadraticVarProducts: for each non-zero quadratic term, its product with the
// variable x by the list rule (x appended to [row, column]).
class QuadraticVarProducts : public NextRange<QuadraticVarProducts, ProductTerm> {
 public:
  QuadraticVarProducts(const Quadratic& q, VarRef x) : x_(std::move(x)), cursor_(q) {}
  std::optional<ProductTerm> next();

 private:
  VarRef x_;
  QuadraticCursor cursor_;
};

}  // namespace ov::core
