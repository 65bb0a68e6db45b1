#include "transform/linear_substitution/linear_substitution.hpp"

#include <algorithm>
#include <optional>

#include "core/expression_items.hpp"
#include "core/product.hpp"

namespace ov::transform {

namespace {

using core::Expression;
using core::OneVarTerm;
using core::ProductTerm;
using core::VarFacts;

constexpr std::int32_t kKept = -1;

// Replacements must not chain: the result would depend on their order.
CoreError replaced_twice(std::uint32_t idx) {
  return CoreError(ErrorKind::Internal,
                   "variable " + std::to_string(idx) + " is both replaced and a replacement or "
                   "replaced twice in one substitution");
}

// What the walk over one model needs: the product-rule facts of every
// variable and, per index, the position of its replacement.
class Plan {
 public:
  Plan(const std::vector<LinearReplacement>& replacements, std::vector<VarFacts> facts,
       std::vector<std::int32_t> slot, core::SharedEnvironment env)
      : replacements_(replacements), facts_(std::move(facts)), slot_(std::move(slot)),
        env_(std::move(env)), as_expression_(replacements.size()) {}

  // Nothing when no non-zero term of `e` names a target.
  Result<std::optional<Expression>> substitute(const Expression& e) {
    OV_TRY(core::check_same_env(env_, e.envidx));
    if (!touches_target(e)) return std::optional<Expression>();
    Expression out(e.envidx);
    for (core::ExpressionTerms terms(e); auto t = terms.next();) {
      const auto ix = t->indices;
      const double c = t->coefficient;
      if (ix.empty()) {
        out.offset += c;
      } else if (ix.size() == 1) {
        add_linear(out, ix[0], c);
      } else if (ix.size() == 2) {
        add_pair(out, ix[0], ix[1], c);
      } else {
        OV_TRY(add_higher_order(out, ix, c));
      }
    }
    return std::optional<Expression>(std::move(out));
  }

 private:
  // A factor: a replacement, or the variable itself with coefficient 1.
  struct Factor {
    double offset;
    std::span<const OneVarTerm> terms;
  };

  const LinearReplacement* replacement(std::uint32_t idx) const {
    const std::int32_t s = idx < slot_.size() ? slot_[idx] : kKept;
    return s == kKept ? nullptr : &replacements_[static_cast<std::size_t>(s)];
  }

  bool touches_target(const Expression& e) const {
    for (core::ExpressionTerms terms(e); auto t = terms.next();) {
      for (std::uint32_t idx : t->indices) {
        if (replacement(idx)) return true;
      }
    }
    return false;
  }

  void add_linear(Expression& out, std::uint32_t x, double c) const {
    const LinearReplacement* r = replacement(x);
    if (!r) {
      out.linear.add(x, c);
      return;
    }
    // A zero offset adds nothing (and must not turn an infinite c into NaN).
    if (!core::is_zero(r->offset)) out.offset += r->offset * c;
    for (const OneVarTerm& t : r->terms) out.linear.add(t.idx, t.bias * c);
  }

  void add_pair(Expression& out, std::uint32_t a, std::uint32_t b, double c) const {
    const OneVarTerm self_a{a, 1.0};
    const OneVarTerm self_b{b, 1.0};
    const LinearReplacement* ra = replacement(a);
    const LinearReplacement* rb = replacement(b);
    if (!ra && !rb) {
      if (!out.quadratic) out.quadratic.emplace();
      out.quadratic->entry(a, b) += c;
      return;
    }
    const Factor fa = ra ? Factor{ra->offset, ra->terms} : Factor{0.0, {&self_a, 1}};
    const Factor fb = rb ? Factor{rb->offset, rb->terms} : Factor{0.0, {&self_b, 1}};
    if (!core::is_zero(fa.offset) && !core::is_zero(fb.offset)) {
      out.offset += c * fa.offset * fb.offset;
    }
    if (!core::is_zero(fa.offset)) {
      for (const OneVarTerm& t : fb.terms) out.linear.add(t.idx, c * fa.offset * t.bias);
    }
    if (!core::is_zero(fb.offset)) {
      for (const OneVarTerm& t : fa.terms) out.linear.add(t.idx, c * fb.offset * t.bias);
    }
    for (const OneVarTerm& ta : fa.terms) {
      const VarFacts& af = facts_[ta.idx];
      for (const OneVarTerm& tb : fb.terms) {
        out.add_product(
            core::pair_product(ta.idx, af, tb.idx, facts_[tb.idx], c * ta.bias * tb.bias));
      }
    }
  }

  // Rare enough to go through the expression products, which apply the list
  // rule (and take the environment's lock themselves).
  Status add_higher_order(Expression& out, std::span<const std::uint32_t> ix, double c) {
    if (std::none_of(ix.begin(), ix.end(), [&](std::uint32_t i) { return replacement(i); })) {
      if (!out.higher_order) out.higher_order.emplace();
      out.higher_order->entry(ix) += c;
      return {};
    }
    Expression p(out.envidx, c);
    for (std::uint32_t idx : ix) {
      const std::int32_t s = idx < slot_.size() ? slot_[idx] : kKept;
      if (s == kKept) {
        p.mul_checked_var(idx);
      } else {
        OV_TRY(p.mul_assign(replacement_expression(static_cast<std::size_t>(s))));
      }
    }
    return out.add_assign(p);
  }

  const Expression& replacement_expression(std::size_t s) {
    std::optional<Expression>& cached = as_expression_[s];
    if (!cached) {
      const LinearReplacement& r = replacements_[s];
      cached.emplace(env_, r.offset);
      for (const OneVarTerm& t : r.terms) cached->linear.add(t.idx, t.bias);
    }
    return *cached;
  }

  const std::vector<LinearReplacement>& replacements_;
  std::vector<VarFacts> facts_;
  std::vector<std::int32_t> slot_;
  core::SharedEnvironment env_;
  std::vector<std::optional<Expression>> as_expression_;
};

}  // namespace

Status LinearSubstitution::apply(core::Model& model) const {
  if (replacements_.empty()) return {};
  const core::SharedEnvironment& env = model.environment_id;
  std::vector<VarFacts> facts;
  std::vector<std::int32_t> slot;
  OV_TRY(env.read([&](const core::Environment& e) -> Status {
    const std::size_t n = e.next_idx();
    facts.resize(n);
    slot.assign(n, kKept);
    for (const auto& [idx, v] : e.variables()) facts[idx] = VarFacts{v.vtype, v.counterpart};
    auto check = [&](std::uint32_t idx) -> Status {
      if (!e.find(idx)) return core::variable_not_existing(idx);
      return {};
    };
    for (std::size_t s = 0; s < replacements_.size(); ++s) {
      const LinearReplacement& r = replacements_[s];
      OV_TRY(check(r.target));
      if (slot[r.target] != kKept) return replaced_twice(r.target);
      slot[r.target] = static_cast<std::int32_t>(s);
      for (const OneVarTerm& t : r.terms) OV_TRY(check(t.idx));
    }
    return {};
  }));
  for (const LinearReplacement& r : replacements_) {
    for (const OneVarTerm& t : r.terms) {
      if (slot[t.idx] != kKept) return replaced_twice(t.idx);
    }
  }

  Plan plan(replacements_, std::move(facts), std::move(slot), env);
  OV_ASSIGN(std::optional<Expression> objective, plan.substitute(model.objective));
  std::vector<std::pair<core::Constraint*, Expression>> lhs;
  for (auto it = model.constraints.data.begin(); it != model.constraints.data.end(); ++it) {
    core::Constraint& c = it.value();
    OV_ASSIGN(std::optional<Expression> replaced, plan.substitute(c.lhs));
    if (replaced) lhs.emplace_back(&c, std::move(*replaced));
  }
  if (objective) model.objective = std::move(*objective);
  for (auto& [constraint, e] : lhs) constraint->lhs = std::move(e);
  return {};
}

}  // namespace ov::transform
