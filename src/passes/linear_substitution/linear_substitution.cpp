#include "passes/linear_substitution/linear_substitution.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "core/expression_items.hpp"
#include "core/index_positions.hpp"
#include "core/model.hpp"
#include "core/product.hpp"

namespace ov::passes {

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
// into the expression: a slot per variable and a list of pairs sorted once
// at the end cost less than keeping sorted containers sorted under inserts
// in random order. Each slot still sums its terms in arrival order,
// starting from 0.0, as the expression's own slots do. Slots go by the
// variables' positions, which follow their indices in increasing order.
class Sums {
 public:
  explicit Sums(const core::IndexPositions& positions)
      : positions_(&positions), linear_(positions.size(), 0.0), seen_(positions.size(), 0) {}

  // When set, terms go straight into that expression.
  Expression* direct = nullptr;

  // Expression::linear.add.
  void add_linear(std::uint32_t idx, double c) {
    if (direct) return direct->linear.add(idx, c);
    if (core::is_zero(c)) return;
    const std::uint32_t p = positions_->find(idx);
    if (!seen_[p]) {
      seen_[p] = 1;
      touched_.push_back(p);
    }
    linear_[p] = c + linear_[p];
  }
  // `quadratic->entry(a, b) += c`, making the part present.
  void add_quadratic(std::uint32_t a, std::uint32_t b, double c) {
    if (direct) {
      if (!direct->quadratic) direct->quadratic.emplace();
      direct->quadratic->entry(a, b) += c;
      return;
    }
    const auto [r, s] = std::minmax(a, b);
    if (!pairs_.empty()) {
      const Pair& last = pairs_.back();
      in_order_ = in_order_ && (last.row < r || (last.row == r && last.column < s));
      rows_ += last.row != r;
    } else {
      rows_ = 1;
    }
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

  // Room for a pair per term of `q`, the usual count.
  void reserve_pairs(const core::Quadratic& q) {
    std::size_t n = 0;
    for (const core::TwoVarTerm& row : q.rows()) n += row.neighborhood.size();
    pairs_.reserve(n);
  }

  // Moves the gathered terms into `out` (whose parts are empty) and resets.
  void flush(Expression& out) {
    if (touched_.size() > 1) out.linear.reserve(touched_.size());
    if (touched_.size() * 8 < linear_.size()) {
      std::sort(touched_.begin(), touched_.end());
      for (std::uint32_t p : touched_) take_linear(out, p);
    } else {
      for (std::uint32_t p = 0; p < linear_.size(); ++p) {
        if (seen_[p]) take_linear(out, p);
      }
    }
    touched_.clear();
    if (pairs_.empty()) return;
    if (in_order_) {
      take_ordered_pairs(out);
      return;
    }
    // Stable by row (counting), then by column within a row: equal pairs
    // keep their arrival order.
    row_start_.assign(linear_.size() + 1, 0);
    for (const Pair& p : pairs_) ++row_start_[positions_->find(p.row) + 1];
    for (std::size_t i = 1; i < row_start_.size(); ++i) row_start_[i] += row_start_[i - 1];
    sorted_.resize(pairs_.size());
    {
      std::vector<std::uint32_t> next(row_start_.begin(), row_start_.end() - 1);
      for (const Pair& p : pairs_) sorted_[next[positions_->find(p.row)]++] = p;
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
      core::Neighborhood& nb = q.row_entry(positions_->indices()[row]).neighborhood;
      // One entry stays in place of the array, as the container keeps it.
      if (columns > 1) nb.reserve(columns);
      for (auto it = first; it != last;) {
        double& slot = nb.entry(it->column).bias;
        const std::uint32_t column = it->column;
        for (; it != last && it->column == column; ++it) slot += it->c;
      }
    }
    clear_pairs();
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

  // The pairs arrived by row, then by column, each once (the order of a
  // walk over a quadratic part whose indices keep their order): the rows
  // are built as they come, with the same containers the sorted road
  // makes.
  void take_ordered_pairs(Expression& out) {
    out.quadratic.emplace();
    core::Quadratic& q = *out.quadratic;
    if (rows_ > 1) q.reserve_rows(rows_);
    for (auto first = pairs_.begin(); first != pairs_.end();) {
      const std::uint32_t row = first->row;
      auto last = first + 1;
      while (last != pairs_.end() && last->row == row) ++last;
      core::Neighborhood& nb = q.row_entry(row).neighborhood;
      if (last - first == 1) {
        nb.entry(first->column).bias += first->c;
        ++first;
        continue;
      }
      std::vector<OneVarTerm>& terms = nb.storage();
      terms.reserve(static_cast<std::size_t>(last - first));
      for (; first != last; ++first) terms.push_back(OneVarTerm{first->column, 0.0 + first->c});
    }
    clear_pairs();
  }

  void clear_pairs() {
    pairs_.clear();
    in_order_ = true;
    rows_ = 0;
  }

  void take_linear(Expression& out, std::uint32_t p) {
    out.linear.biases.entry(positions_->indices()[p]).bias = linear_[p];
    linear_[p] = 0.0;
    seen_[p] = 0;
  }

  const core::IndexPositions* positions_;
  std::vector<double> linear_;
  std::vector<std::uint8_t> seen_;
  std::vector<std::uint32_t> touched_;
  std::vector<Pair> pairs_;
  bool in_order_ = true;  // each pair after the one before it by (row, column)
  std::size_t rows_ = 0;  // distinct rows, when in order
  std::vector<Pair> sorted_;
  std::vector<std::uint32_t> row_start_;
};

// What the walk over one model needs: the product-rule facts of every
// variable and the position of its replacement, both by the variable's
// position (the environment's variables in increasing index order).
class Plan {
 public:
  Plan(std::span<const detail::StoredReplacement> replacements,
       std::span<const OneVarTerm> terms, core::IndexPositions positions,
       std::vector<VarFacts> facts, std::vector<std::int32_t> slot, core::SharedEnvironment env)
      : replacements_(replacements), terms_(terms), positions_(std::move(positions)),
        facts_(std::move(facts)), slot_(std::move(slot)), env_(std::move(env)),
        as_expression_(replacements.size()), sums_(positions_) {}
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  // Nothing when no non-zero term of `e` names a target. The terms are read
  // in the order ExpressionTerms yields them (linear, quadratic,
  // higher-order, the constant), which fixes the order of every sum.
  Result<std::optional<Expression>> substitute(const Expression& e) {
    OV_TRY(core::check_same_env(env_, e.envidx));
    if (!touches_target(e)) return std::optional<Expression>();
    admit(e);
    Expression out(e.envidx);
    // Higher-order products go through the expression's own arithmetic,
    // which must see the other terms already in place.
    sums_.direct = e.higher_order ? &out : nullptr;
    if (!sums_.direct && e.quadratic) sums_.reserve_pairs(*e.quadratic);
    for (const OneVarTerm& t : e.linear.entries()) {
      if (!core::is_zero(t.bias)) add_linear(out, t.idx, t.bias);
    }
    if (e.quadratic) {
      for (const core::TwoVarTerm& row : e.quadratic->rows()) {
        const Factor fa = factor(row.idx);
        for (const OneVarTerm& t : row.neighborhood.entries()) {
          if (!core::is_zero(t.bias)) add_pair(out, fa, factor(t.idx), t.bias);
        }
      }
    }
    if (e.higher_order) {
      for (const auto& [list, c] : *e.higher_order) {
        if (!core::is_zero(c)) OV_TRY(add_higher_order(out, list.span(), c));
      }
    }
    if (!core::is_zero(e.offset)) out.offset += e.offset;
    if (!sums_.direct) sums_.flush(out);
    return std::optional<Expression>(std::move(out));
  }

 private:
  // A factor: a replacement, or the variable itself with coefficient 1.
  struct Factor {
    bool replaced;
    double offset;
    std::span<const OneVarTerm> terms;
    OneVarTerm self;
  };

  std::int32_t slot_of(std::uint32_t idx) const {
    const std::uint32_t p = positions_.find(idx);
    return p == core::IndexPositions::kNone ? kKept : slot_[p];
  }
  const detail::StoredReplacement* replacement(std::uint32_t idx) const {
    const std::int32_t s = slot_of(idx);
    return s == kKept ? nullptr : &replacements_[static_cast<std::size_t>(s)];
  }
  const VarFacts& facts_of(std::uint32_t idx) const { return facts_[positions_.find(idx)]; }

  // A term of a variable since removed from the environment has no position
  // yet: it gets one (default facts, never replaced), positions staying in
  // index order. Rare, so the tables are simply rebuilt.
  void admit(const Expression& e) {
    std::vector<std::uint32_t> indices;
    for (const core::TermView t : core::ExpressionTerms(e))
      for (std::uint32_t idx : t.indices)
        if (!positions_.contains(idx)) indices.push_back(idx);
    if (indices.empty()) return;
    indices.insert(indices.end(), positions_.indices().begin(), positions_.indices().end());
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    core::IndexPositions grown(indices);
    std::vector<VarFacts> facts(grown.size());
    std::vector<std::int32_t> slot(grown.size(), kKept);
    for (std::uint32_t p = 0; p < positions_.size(); ++p) {
      const std::uint32_t q = grown.find(positions_.indices()[p]);
      facts[q] = facts_[p];
      slot[q] = slot_[p];
    }
    positions_ = std::move(grown);
    facts_ = std::move(facts);
    slot_ = std::move(slot);
    sums_ = Sums(positions_);
  }
  std::span<const OneVarTerm> terms_of(const detail::StoredReplacement& r) const {
    return terms_.subspan(r.first, r.count);
  }
  Factor factor(std::uint32_t idx) const {
    if (const detail::StoredReplacement* r = replacement(idx)) {
      return Factor{true, r->offset, terms_of(*r), {}};
    }
    return Factor{false, 0.0, {}, OneVarTerm{idx, 1.0}};
  }

  bool touches_target(const Expression& e) const {
    for (const OneVarTerm& t : e.linear.entries()) {
      if (!core::is_zero(t.bias) && replacement(t.idx)) return true;
    }
    if (e.quadratic) {
      for (const core::TwoVarTerm& row : e.quadratic->rows()) {
        const bool row_replaced = replacement(row.idx) != nullptr;
        for (const OneVarTerm& t : row.neighborhood.entries()) {
          if (!core::is_zero(t.bias) && (row_replaced || replacement(t.idx))) return true;
        }
      }
    }
    if (e.higher_order) {
      for (const auto& [list, c] : *e.higher_order) {
        if (core::is_zero(c)) continue;
        for (std::uint32_t idx : list.span()) {
          if (replacement(idx)) return true;
        }
      }
    }
    return false;
  }

  void add_linear(Expression& out, std::uint32_t x, double c) {
    const detail::StoredReplacement* r = replacement(x);
    if (!r) {
      sums_.add_linear(x, c);
      return;
    }
    // A zero offset adds nothing (and must not turn an infinite c into NaN).
    if (!core::is_zero(r->offset)) out.offset += r->offset * c;
    for (const OneVarTerm& t : terms_of(*r)) sums_.add_linear(t.idx, t.bias * c);
  }

  void add_pair(Expression& out, const Factor& fa, const Factor& fb, double c) {
    if (!fa.replaced && !fb.replaced) {
      sums_.add_quadratic(fa.self.idx, fb.self.idx, c);
      return;
    }
    const std::span<const OneVarTerm> a_terms = fa.replaced ? fa.terms : std::span(&fa.self, 1);
    const std::span<const OneVarTerm> b_terms = fb.replaced ? fb.terms : std::span(&fb.self, 1);
    if (!core::is_zero(fa.offset) && !core::is_zero(fb.offset)) {
      out.offset += c * fa.offset * fb.offset;
    }
    if (!core::is_zero(fa.offset)) {
      for (const OneVarTerm& t : b_terms) sums_.add_linear(t.idx, c * fa.offset * t.bias);
    }
    if (!core::is_zero(fb.offset)) {
      for (const OneVarTerm& t : a_terms) sums_.add_linear(t.idx, c * fb.offset * t.bias);
    }
    for (const OneVarTerm& ta : a_terms) {
      const VarFacts& af = facts_of(ta.idx);
      for (const OneVarTerm& tb : b_terms) {
        const VarFacts& bf = facts_of(tb.idx);
        const double k = c * ta.bias * tb.bias;
        if (core::is_plain_pair(ta.idx, af, tb.idx, bf)) {
          if (!core::is_zero(k)) sums_.add_quadratic(ta.idx, tb.idx, k);
        } else {
          sums_.add_product(out, core::pair_product(ta.idx, af, tb.idx, bf, k));
        }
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
      const std::int32_t s = slot_of(idx);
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
      const detail::StoredReplacement& r = replacements_[s];
      cached.emplace(env_, r.offset);
      for (const OneVarTerm& t : terms_of(r)) cached->linear.add(t.idx, t.bias);
    }
    return *cached;
  }

  std::span<const detail::StoredReplacement> replacements_;
  std::span<const OneVarTerm> terms_;
  core::IndexPositions positions_;
  std::vector<VarFacts> facts_;
  std::vector<std::int32_t> slot_;
  core::SharedEnvironment env_;
  std::vector<std::optional<Expression>> as_expression_;
  Sums sums_;
};

}  // namespace

Status LinearSubstitution::apply(core::Model& model) const {
  if (replacements_.empty()) return {};
  // A binary target's twin stands for 1 - target: it is replaced by 1 - the
  // replacement in the same pass.
  const std::vector<std::pair<std::size_t, std::uint32_t>> twins =
      model.environment_id.read([&](const core::Environment& e) {
        std::vector<std::pair<std::size_t, std::uint32_t>> out;
        for (std::size_t s = 0; s < replacements_.size(); ++s) {
          if (auto twin = e.binary_twin(replacements_[s].target)) out.emplace_back(s, *twin);
        }
        return out;
      });
  if (twins.empty()) return apply_as_given(model);
  LinearSubstitution with_twins = *this;
  with_twins.reserve(replacements_.size() + twins.size(), terms_.size() * 2);
  for (const auto& [s, twin] : twins) {
    const detail::StoredReplacement& r = replacements_[s];
    with_twins.replacements_.push_back(
        detail::StoredReplacement{twin, -r.offset + 1.0, with_twins.terms_.size(), r.count});
    for (std::size_t t = r.first; t < r.first + r.count; ++t) {
      with_twins.terms_.push_back(OneVarTerm{terms_[t].idx, -terms_[t].bias});
    }
  }
  return with_twins.apply_as_given(model);
}

Status LinearSubstitution::apply_as_given(core::Model& model) const {
  const core::SharedEnvironment& env = model.environment_id;
  core::IndexPositions positions;
  std::vector<VarFacts> facts;
  std::vector<std::int32_t> slot;
  OV_TRY(env.read([&](const core::Environment& e) -> Status {
    // Tables by position, sized by the variables rather than the next index.
    std::vector<std::uint32_t> indices;
    indices.reserve(e.num_variables());
    for (const auto& [idx, v] : e.variables()) indices.push_back(idx);
    std::sort(indices.begin(), indices.end());
    positions = core::IndexPositions(indices);
    facts.resize(positions.size());
    slot.assign(positions.size(), kKept);
    for (const auto& [idx, v] : e.variables()) facts[positions.find(idx)] = VarFacts{v.vtype, v.counterpart};
    auto check = [&](std::uint32_t idx) -> Status {
      if (!e.find(idx)) return core::variable_not_existing(idx);
      return {};
    };
    for (std::size_t s = 0; s < replacements_.size(); ++s) {
      const detail::StoredReplacement& r = replacements_[s];
      OV_TRY(check(r.target));
      std::int32_t& target = slot[positions.find(r.target)];
      if (target != kKept) return replaced_twice(r.target);
      target = static_cast<std::int32_t>(s);
      for (std::size_t t = r.first; t < r.first + r.count; ++t) OV_TRY(check(terms_[t].idx));
    }
    return {};
  }));
  for (const OneVarTerm& t : terms_) {
    if (slot[positions.find(t.idx)] != kKept) return replaced_twice(t.idx);
  }

  Plan plan(replacements_, terms_, std::move(positions), std::move(facts), std::move(slot), env);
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

void LinearSubstitution::add(std::uint32_t target, double offset,
                             std::span<const core::OneVarTerm> terms) {
  replacements_.push_back(detail::StoredReplacement{target, offset, terms_.size(), terms.size()});
  terms_.insert(terms_.end(), terms.begin(), terms.end());
}

void LinearSubstitution::reserve(std::size_t count, std::size_t terms) {
  replacements_.reserve(count);
  terms_.reserve(terms);
}

}  // namespace ov::passes
