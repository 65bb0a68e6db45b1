/*
 * Steps lazily through an expression's non-zero terms and variables. ExpressionTerms is a
 * resumable state machine over the linear, quadratic, higher-order and constant phases. The other
 * walks either wrap it or drive a QuadraticCursor, turning each raw term into variable handles,
 * first-seen indices or products with a variable.
 */
#include "core/expression_items.hpp"

namespace ov::core {

ExpressionTerms::ExpressionTerms(const Expression& e) : expr_(&e), linear_(e.linear.entries()) {}

std::optional<TermView> ExpressionTerms::next() {
  // The switch resumes at the saved phase; an exhausted phase falls through to the next, so one
  // call may cross several phases before it yields a term.
  switch (phase_) {
    case Phase::Linear:
      while (pos_ < linear_.size()) {
        const OneVarTerm& t = linear_[pos_++];
        if (!is_zero(t.bias)) return TermView{{&t.idx, 1}, t.bias};
      }
      phase_ = Phase::Quadratic;
      // Without a quadratic part the cursor stays default-constructed.
      if (expr_->quadratic) quadratic_ = QuadraticCursor(*expr_->quadratic);
      [[fallthrough]];
    case Phase::Quadratic:
      if (auto t = quadratic_.next()) {
        // The pair lives in the walk itself, so the returned span stays valid after return until
        // the next call overwrites it.
        pair_[0] = t->row;
        pair_[1] = t->column;
        return TermView{pair_, t->coefficient};
      }
      phase_ = Phase::HigherOrder;
      if (expr_->higher_order) {
        ho_it_ = expr_->higher_order->begin();
        ho_end_ = expr_->higher_order->end();
      }
      [[fallthrough]];
    case Phase::HigherOrder:
      // The null check matters because the iterators are never set when there is no higher-order
      // table.
      while (expr_->higher_order && ho_it_ != ho_end_) {
        const auto& entry = *ho_it_++;
        if (!is_zero(entry.second)) return TermView{entry.first.span(), entry.second};
      }
      phase_ = Phase::Constant;
      [[fallthrough]];
    case Phase::Constant:
      // Done is set before the constant is returned, so the following call yields nothing.
      phase_ = Phase::Done;
      if (!is_zero(expr_->offset)) return TermView{{}, expr_->offset};
      [[fallthrough]];
    case Phase::Done: break;
  }
  return std::nullopt;
}

std::optional<TermItem> ExpressionItems::next() {
  auto t = terms_.next();
  if (!t) return std::nullopt;
  TermItem item;
  item.variables.reserve(t->indices.size());
  for (std::uint32_t idx : t->indices) item.variables.emplace_back(*env_, idx);
  item.coefficient = t->coefficient;
  return item;
}

ExpressionVariableIndices::ExpressionVariableIndices(const Expression& e)
    : terms_(e), dedup_(e.quadratic.has_value() || e.higher_order.has_value()) {}

std::optional<std::uint32_t> ExpressionVariableIndices::next() {
  while (true) {
    while (!pending_.empty()) {
      const std::uint32_t idx = pending_.front();
      // Indices are consumed one at a time; terms_ is advanced only once pending_ is empty, so the
      // span it points into is still valid.
      pending_ = pending_.subspan(1);
      if (!dedup_ || seen_.insert(idx).second) return idx;
    }
    auto t = terms_.next();
    if (!t) return std::nullopt;
    pending_ = t->indices;
  }
}

Result<std::vector<VarRef>> expression_variables(const Expression& e) {
  std::vector<VarRef> out;
  ExpressionVariableIndices indices(e);
  // The whole walk runs under one read lock; the first missing index aborts it and the collected
  // handles are dropped.
  OV_TRY(e.envidx.read([&](const Environment& env) -> Status {
    while (auto idx = indices.next()) {
      const Variable* v = env.find(*idx);
      if (!v) return variable_not_existing(*idx);
      if (v->vtype != Vtype::InvertedBinary) out.emplace_back(e.envidx, *idx);
    }
    return {};
  }));
  return out;
}

QuadraticTermRefs::QuadraticTermRefs(const Expression& e) : env_(&e.envidx) {
  if (e.quadratic) cursor_ = QuadraticCursor(*e.quadratic);
}

std::optional<QuadraticTermRef> QuadraticTermRefs::next() {
  auto t = cursor_.next();
  if (!t) return std::nullopt;
  return QuadraticTermRef{VarRef(*env_, t->row), VarRef(*env_, t->column), t->coefficient};
}

std::optional<ProductTerm> QuadraticVarProducts::next() {
  auto t = cursor_.next();
  if (!t) return std::nullopt;
  // The pair [row, column] goes to mul_indices with x and the coefficient.
  return varref::mul_indices(x_, IndexList{t->row, t->column}, t->coefficient);
}

}  // namespace ov::core
