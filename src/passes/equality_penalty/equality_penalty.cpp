#include "passes/equality_penalty/equality_penalty.hpp"

#include <algorithm>

#include "core/model.hpp"
#include "core/product.hpp"
#include "core/term/coefficient.hpp"
#include "passes/builtin_analysis.hpp"
#include "passes/builtin_ids.hpp"
#include "passes/max_bias/max_bias.hpp"

namespace ov::passes {

namespace {

using core::Expression;
using core::OneVarTerm;
using core::ProductTerm;
using pipeline::BuiltinPassError;
using pipeline::TranspilerError;

bool is_linear(const Expression& e) {
  return !(e.quadratic && e.quadratic->has_nonzero()) &&
         !(e.higher_order && e.higher_order->has_nonzero());
}

// (o + sum c_i x_i)^2 for the non-zero terms, ascending: o^2, 2 o c_i x_i,
// the diagonal by the pair rule, and 2 c_i c_j for each pair i < j, written
// row by row so every quadratic entry is appended.
Expression linear_square(const Expression& lhs, double o) {
  std::vector<OneVarTerm> terms;
  terms.reserve(lhs.linear.size());
  for (const OneVarTerm& t : lhs.linear.entries()) {
    if (!core::is_zero(t.bias)) terms.push_back(t);
  }
  Expression sq(lhs.envidx, o * o);
  const std::vector<core::VarFacts> facts = lhs.envidx.read([&](const core::Environment& env) {
    std::vector<core::VarFacts> out;
    out.reserve(terms.size());
    for (const OneVarTerm& t : terms) out.push_back(core::var_facts(env, t.idx));
    return out;
  });
  sq.linear.reserve(terms.size());
  for (const OneVarTerm& t : terms) {
    const double half = core::times_offset(t.bias, o);
    sq.linear.add(t.idx, half + half);
  }
  auto add = [&](const ProductTerm& p) {
    switch (p.kind) {
      case ProductTerm::Kind::Constant: sq.offset += p.coefficient; break;
      case ProductTerm::Kind::Linear: sq.linear.add(p.first, p.coefficient); break;
      case ProductTerm::Kind::Quadratic:
        if (core::is_zero(p.coefficient)) break;
        if (!sq.quadratic) {
          sq.quadratic.emplace();
          sq.quadratic->reserve_rows(terms.size());
        }
        sq.quadratic->row_entry(std::min(p.first, p.second))
            .neighborhood.add(std::max(p.first, p.second), p.coefficient);
        break;
      case ProductTerm::Kind::HigherOrder: break;  // a pair never gives one
    }
  };
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const OneVarTerm& a = terms[i];
    ProductTerm diagonal = core::pair_product(a.idx, facts[i], a.idx, facts[i], a.bias);
    diagonal.coefficient = diagonal.coefficient * a.bias;
    add(diagonal);
    if (sq.quadratic && i + 1 < terms.size()) {
      sq.quadratic->row_entry(a.idx).neighborhood.reserve(terms.size() - i - 1);
    }
    for (std::size_t j = i + 1; j < terms.size(); ++j) {
      const OneVarTerm& b = terms[j];
      // Both coefficients go into the rule, so that a twin pair stays an
      // exact 0 whatever scales it, as in the expression product.
      ProductTerm p = core::pair_product(a.idx, facts[i], b.idx, facts[j], b.bias * a.bias);
      // The pair comes twice in the product, as (i, j) and (j, i).
      const double once = p.coefficient;
      p.coefficient = once + once;
      add(p);
    }
  }
  return sq;
}

}  // namespace

Result<Expression> scaled_squared_residual(const Expression& lhs, double rhs, double weight) {
  Expression sq(lhs.envidx);
  if (is_linear(lhs)) {
    sq = linear_square(lhs, lhs.offset - rhs);
  } else {
    Expression residual = lhs.clone();
    residual.offset -= rhs;
    sq = residual.clone();
    OV_TRY(sq.mul_assign(residual));
  }
  sq.mul_assign_f64(weight);
  return sq;
}

pipeline::TStatus equality_constraints_to_penalty(double penalty_scaling, core::Model& model,
                                                    const pipeline::PassContext& context) {
  OV_ASSIGN(auto bias, cached_result<MaxBias>(context, ids::kMaxBias));
  const double w = bias->val;
  const double weight = (w == 0.0 ? 1.0 : w) * penalty_scaling;
  // Violations must cost in either sense: a Max objective loses the penalty.
  // Scaling by -weight gives the negation of the Min terms bit for bit.
  const double signed_weight = model.sense == core::Sense::Max ? -weight : weight;

  // Every equality moved leaves the front of the collection: they go in one
  // removal at the end (also when an inequality stops the loop), as one at a
  // time would shift every constraint behind them each time.
  std::size_t moved = 0;
  auto move_equalities = [&]() -> pipeline::TStatus {
    for (; moved < model.constraints.size(); ++moved) {
      const core::Constraint& c = model.constraints.at_position(moved).second;
      if (c.comparator != core::Comparator::Eq) {
        return TranspilerError::external(BuiltinPassError::transformation(
            std::string(EqualityConstraintsToQuadraticPenaltyPass::kName),
            "cannot move inequality constraints to objective. Transform inequality constraints "
            "to equality constraints first."));
      }
      Result<Expression> penalty = scaled_squared_residual(c.lhs, c.rhs, signed_weight);
      if (!penalty.ok()) return TranspilerError::external(std::move(penalty).error());
      if (Status st = model.objective.add_assign(penalty.value()); !st.ok()) {
        return TranspilerError::external(std::move(st).error());
      }
    }
    return Unit{};
  };
  pipeline::TStatus status = move_equalities();
  model.constraints.remove_first(moved);
  return status;
}

EqualityConstraintsToQuadraticPenaltyPass::EqualityConstraintsToQuadraticPenaltyPass(
    double penalty_scaling)
    : ContentFreeTransformation({std::string(ids::kMaxBias)}), penalty_scaling_(penalty_scaling) {}

pipeline::TResult<NoArtifact> EqualityConstraintsToQuadraticPenaltyPass::apply(
    core::Model& model, const pipeline::PassContext& context) const {
  OV_TRY(equality_constraints_to_penalty(penalty_scaling_, model, context));
  return NoArtifact{};
}

}  // namespace ov::passes
