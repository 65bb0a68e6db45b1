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

// The linear and quadratic terms of one result, gathered before they go
// into the expression: a slot per variable index and a list of pairs sorted
// once at the end cost less than keeping sorted containers sorted under
// inserts in random order. Each slot still sums its terms in arrival order,
// starting from 0.0, as the expression's own slots do.
class Sums {
 public:
  explicit Sums(std::size_t n) : linear_(n, 0.0), seen_(n, 0) {}

  // When set, terms go straight into that expression.
  Expression* direct = nullptr;

  // Expression::linear.add.
  void add_linear(std::uint32_t idx, double c) {
    if (direct) return direct->linear.add(idx, c);
    if (core::is_zero(c)) return;
    if (!seen_[idx]) {
      seen_[idx] = 1;
      touched_.push_back(idx);
    }
    linear_[idx] = c + linear_[idx];
  }
  // `quadratic->entry(a, b) += c`, making the part present.
  void add_quadratic(std::uint32_t a, std::uint32_t b, double c) {
    if (direct) {
      if (!direct->quadratic) direct->quadratic.emplace();
      direct->quadratic->entry(a, b) += c;
      return;
    }
    const auto [r, s] = std::minmax(a, b);
    pairs_.push_back(Pair{r, s, c});
  }
  // Expression::add_product for the kinds a pair product gives.
  void add_product(Expression& out, const ProductTerm& t) {
    switch (t.kind) {
      case ProductTerm::Kind::Constant: out.offset += t.coefficient; break;
      case ProductTerm::Kind::Linear: add_linear(t.first, t.coefficient); break;
      case ProductTerm::Kind::Quadratic:
        if (!core::is_zero(t.coefficient)) add_quadratic(t.first, t.second, t.coefficient);
        break;
      case ProductTerm::Kind::HigherOrder: out.add_product(t); break;
    }
  }

  // Moves the gathered terms into `out` (whose parts are empty) and resets.
  void flush(Expression& out) {
    if (touched_.size() * 8 < linear_.size()) {
      std::sort(touched_.begin(), touched_.end());
      for (std::uint32_t idx : touched_) take_linear(out, idx);
    } else {
      for (std::uint32_t idx = 0; idx < linear_.size(); ++idx) {
        if (seen_[idx]) take_linear(out, idx);
      }
    }
    touched_.clear();
    if (pairs_.empty()) return;
    // Stable by row (counting), then by column within a row: equal pairs
    // keep their arrival order.
    row_start_.assign(linear_.size() + 1, 0);
    for (const Pair& p : pairs_) ++row_start_[p.row + 1];
    for (std::size_t i = 1; i < row_start_.size(); ++i) row_start_[i] += row_start_[i - 1];
    sorted_.resize(pairs_.size());
    {
      std::vector<std::uint32_t> next(row_start_.begin(), row_start_.end() - 1);
      for (const Pair& p : pairs_) sorted_[next[p.row]++] = p;
    }
    out.quadratic.emplace();
    core::Quadratic& q = *out.quadratic;
    std::size_t rows = 0;
    for (std::size_t row = 0; row + 1 < row_start_.size(); ++row) {
      rows += row_start_[row] != row_start_[row + 1];
    }
    if (rows > 1) q.reserve_rows(rows);
    for (std::size_t row = 0; row + 1 < row_start_.size(); ++row) {
      const auto first = sorted_.begin() + row_start_[row];
      const auto last = sorted_.begin() + row_start_[row + 1];
      if (first == last) continue;
      std::size_t columns = sort_by_column(first, last);
      core::Neighborhood& nb = q.row_entry(static_cast<std::uint32_t>(row)).neighborhood;
      // One entry stays in place of the array, as the container keeps it.
      if (columns > 1) nb.reserve(columns);
      for (auto it = first; it != last;) {
        double& slot = nb.entry(it->column).bias;
        const std::uint32_t column = it->column;
        for (; it != last && it->column == column; ++it) slot += it->c;
      }
    }
    pairs_.clear();
  }

 private:
  struct Pair {
    std::uint32_t row;
    std::uint32_t column;
    double c;
  };

  // Sorts one row's pairs by column, equal columns in arrival order, and
  // returns the number of distinct columns. Rows are short: an insertion
  // sort allocates nothing.
  static std::size_t sort_by_column(std::vector<Pair>::iterator first,
                                    std::vector<Pair>::iterator last) {
    auto by_column = [](const Pair& x, const Pair& y) { return x.column < y.column; };
    if (last - first > 32) {
      std::stable_sort(first, last, by_column);
    } else {
      for (auto it = first + 1; it < last; ++it) {
        const Pair p = *it;
        auto hole = it;
        for (; hole != first && by_column(p, *(hole - 1)); --hole) *hole = *(hole - 1);
        *hole = p;
      }
    }
    std::size_t columns = 1;
    for (auto it = first + 1; it < last; ++it) columns += it->column != (it - 1)->column;
    return columns;
  }

  void take_linear(Expression& out, std::uint32_t idx) {
    out.linear.biases.entry(idx).bias = linear_[idx];
    linear_[idx] = 0.0;
    seen_[idx] = 0;
  }

  std::vector<double> linear_;
  std::vector<std::uint8_t> seen_;
  std::vector<std::uint32_t> touched_;
  std::vector<Pair> pairs_;
  std::vector<Pair> sorted_;
  std::vector<std::uint32_t> row_start_;
};

// What the walk over one model needs: the product-rule facts of every
// variable and, per index, the position of its replacement.
class Plan {
 public:
  Plan(const std::vector<LinearReplacement>& replacements, std::vector<VarFacts> facts,
       std::vector<std::int32_t> slot, core::SharedEnvironment env)
      : replacements_(replacements), facts_(std::move(facts)), slot_(std::move(slot)),
        env_(std::move(env)), as_expression_(replacements.size()), sums_(facts_.size()) {}

  // Nothing when no non-zero term of `e` names a target.
  Result<std::optional<Expression>> substitute(const Expression& e) {
    OV_TRY(core::check_same_env(env_, e.envidx));
    if (!touches_target(e)) return std::optional<Expression>();
    Expression out(e.envidx);
    // Higher-order products go through the expression's own arithmetic,
    // which must see the other terms already in place.
    sums_.direct = e.higher_order ? &out : nullptr;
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
    if (!sums_.direct) sums_.flush(out);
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

  void add_linear(Expression& out, std::uint32_t x, double c) {
    const LinearReplacement* r = replacement(x);
    if (!r) {
      sums_.add_linear(x, c);
      return;
    }
    // A zero offset adds nothing (and must not turn an infinite c into NaN).
    if (!core::is_zero(r->offset)) out.offset += r->offset * c;
    for (const OneVarTerm& t : r->terms) sums_.add_linear(t.idx, t.bias * c);
  }

  void add_pair(Expression& out, std::uint32_t a, std::uint32_t b, double c) {
    const OneVarTerm self_a{a, 1.0};
    const OneVarTerm self_b{b, 1.0};
    const LinearReplacement* ra = replacement(a);
    const LinearReplacement* rb = replacement(b);
    if (!ra && !rb) {
      sums_.add_quadratic(a, b, c);
      return;
    }
    const Factor fa = ra ? Factor{ra->offset, ra->terms} : Factor{0.0, {&self_a, 1}};
    const Factor fb = rb ? Factor{rb->offset, rb->terms} : Factor{0.0, {&self_b, 1}};
    if (!core::is_zero(fa.offset) && !core::is_zero(fb.offset)) {
      out.offset += c * fa.offset * fb.offset;
    }
    if (!core::is_zero(fa.offset)) {
      for (const OneVarTerm& t : fb.terms) sums_.add_linear(t.idx, c * fa.offset * t.bias);
    }
    if (!core::is_zero(fb.offset)) {
      for (const OneVarTerm& t : fa.terms) sums_.add_linear(t.idx, c * fb.offset * t.bias);
    }
    for (const OneVarTerm& ta : fa.terms) {
      const VarFacts& af = facts_[ta.idx];
      for (const OneVarTerm& tb : fb.terms) {
        sums_.add_product(
            out, core::pair_product(ta.idx, af, tb.idx, facts_[tb.idx], c * ta.bias * tb.bias));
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
  Sums sums_;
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
