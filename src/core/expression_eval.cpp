// Substitution, derivative, separation and evaluation of expressions.
//
// Evaluation must give the same bits for the same inputs, single or batched:
// every sum and product is written in the order expression.hpp promises, and
// no a*b+c may become a fused multiply-add. GCC contracts C++ by default where
// the target has FMA: the x86-64 baseline has none, and the second build of
// the column kernels targets AVX2 alone (avx512f would bring FMA with it).
#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>

#include "core/expression.hpp"
#include "core/expression_items.hpp"
#include "core/index_positions.hpp"
#include "fault/fault.hpp"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OV_EVAL_AVX2 1
#else
#define OV_EVAL_AVX2 0
#endif

namespace ov::core {
namespace {

// Raises an internal fault and never returns, so the lambdas below never read past a span.
[[noreturn]] void missing_value(std::uint32_t idx) {
  fault("no value given for variable index " + std::to_string(idx));
}

}  // namespace

// ---- substitution ----

Result<Expression> Expression::substitute(const VarRef& target,
                                          const Expression& replacement) const {
  // Both environments are compared before the target's existence is checked, which gives the error
  // order declared in the header.
  OV_TRY(check_same_env(envidx, target.env()));
  OV_TRY(check_same_env(envidx, replacement.envidx));
  OV_TRY(target.check());
  const std::uint32_t x = target.index();
  // A binary's twin stands for 1 - x: it becomes 1 - replacement in the same
  // step, so that the result is the same function and names no twin of a
  // variable it no longer holds.
  const std::optional<std::uint32_t> twin =
      envidx.read([&](const Environment& env) { return env.binary_twin(x); });
  std::optional<Expression> twin_replacement;
  // Returns the replacement for x and, for the twin, a lazily built 1 − replacement; any other
  // index gives null. When there is no twin, idx != twin is always true, so only x is replaced.
  auto replacement_of = [&](std::uint32_t idx) -> const Expression* {
    if (idx == x) return &replacement;
    if (idx != twin) return nullptr;
    if (!twin_replacement) {
      twin_replacement.emplace(replacement.clone().neg());
      // The negation flips the offset's sign, so replacement 2y + 3 gives −2y − 3 + 1 = −2y − 2
      // for the twin.
      twin_replacement->offset += 1.0;
    }
    return &*twin_replacement;
  };
  Expression out(envidx);
  for (ExpressionTerms terms(*this); auto t = terms.next();) {
    const auto ix = t->indices;
    const double c = t->coefficient;
    if (ix.empty()) {
      out.offset += c;
    } else if (ix.size() == 1) {
      // A linear term c·x becomes c times the replacement, added through add_assign.
      if (const Expression* r = replacement_of(ix[0])) {
        OV_TRY(out.add_assign(r->scaled(c)));
      } else {
        out.linear.add(ix[0], c);
      }
    } else if (ix.size() == 2) {
      const std::uint32_t a = ix[0];
      const std::uint32_t b = ix[1];
      const Expression* ra = replacement_of(a);
      const Expression* rb = replacement_of(b);
      // When neither variable is replaced, the pair is copied unchanged into the result's
      // quadratic part.
      if (!ra && !rb) {
        if (!out.quadratic) out.quadratic.emplace();
        out.quadratic->entry(a, b) += c;
        continue;
      }
      // When both ends are replaced, the result is the product of the two replacements. When one
      // end is replaced, its replacement is multiplied by the other variable through mul_var, so
      // the product rules reduce repeats. The coefficient is applied afterwards.
      Expression p = (ra ? *ra : *rb).clone();
      if (ra && rb) {
        OV_TRY(p.mul_assign(*rb));
      } else {
        OV_TRY(p.mul_var(VarRef(envidx, ra ? b : a)));
      }
      p.mul_assign_f64(c);
      OV_TRY(out.add_assign(p));
    } else if (std::ranges::none_of(ix, [&](std::uint32_t i) { return i == x || i == twin; })) {
      if (!out.higher_order) out.higher_order.emplace();
      out.higher_order->entry(ix) += c;
    } else {
      // Otherwise the term is rebuilt as the constant c multiplied by each factor in list order,
      // each factor either replaced or kept as a variable.
      Expression p(envidx, c);
      for (std::uint32_t idx : ix) {
        if (const Expression* r = replacement_of(idx)) {
          OV_TRY(p.mul_assign(*r));
        } else {
          OV_TRY(p.mul_var(VarRef(envidx, idx)));
        }
      }
      OV_TRY(out.add_assign(p));
    }
  }
  return out;
}

// ---- derivative ----

Expression Expression::derivative(std::uint32_t k) const {
  // The result starts from the linear coefficient of k, which reads 0.0 when k has no linear term.
  Expression d(envidx, linear.get(k));
  if (quadratic) {
    QuadraticCursor cursor(*quadratic);
    while (auto t = cursor.next()) {
      if (t->row == k && t->column == k) {
        // A diagonal term c·k·k differentiates to 2c·k.
        d.linear.add(k, 2.0 * t->coefficient);
      } else if (t->row == k) {
        d.linear.add(t->column, t->coefficient);
      } else if (t->column == k) {
        d.linear.add(t->row, t->coefficient);
      }
    }
  }
  if (higher_order) {
    Quadratic q;
    HigherOrder h;
    for (const auto& [list, c] : *higher_order) {
      if (is_zero(c)) continue;
      const std::uint32_t* first = std::ranges::find(list, k);
      if (first == list.end()) continue;
      // k occurring m times: d/dk (c * k^m * rest) = m * c * k^(m-1) * rest.
      const auto m = static_cast<double>(std::ranges::count(list, k));
      IndexList rest = list;
      // Exactly one occurrence is removed. For example, [k, k, y] with c = 3 gives m = 2 and rest
      // [k, y], and 6.0 is added to the quadratic entry (k, y).
      rest.erase_at(static_cast<std::uint32_t>(first - list.begin()));
      // A remainder of two indices goes to the quadratic part; longer ones stay in the
      // higher-order part.
      if (rest.size() == 2) {
        q.entry(rest[0], rest[1]) += m * c;
      } else {
        h.entry(std::move(rest)) += m * c;
      }
    }
    // The temporary parts are kept only if they hold a non-zero term, so the result has no empty
    // parts.
    if (q.has_nonzero()) d.quadratic = std::move(q);
    if (h.has_nonzero()) d.higher_order = std::move(h);
  }
  return d;
}

Result<std::vector<VarRef>> Expression::neighborhood(std::uint32_t k) const {
  return expression_variables(derivative(k));
}

// ---- separation ----

Result<std::pair<Expression, Expression>> Expression::separate(
    std::span<const VarRef> variables) const {
  // Every environment is checked before any existence check, so DifferentEnvironments takes
  // precedence over VariableNotExisting.
  for (const VarRef& v : variables) OV_TRY(check_same_env(envidx, v.env()));
  for (const VarRef& v : variables) OV_TRY(v.check());
  util::IndexSet<std::uint32_t> listed;
  listed.reserve(variables.size());
  for (const VarRef& v : variables) listed.insert(v.index());
  auto involves = [&](std::span<const std::uint32_t> ix) {
    return std::ranges::any_of(ix, [&](std::uint32_t i) { return listed.contains(i); });
  };

  Expression with(envidx);
  // The offset always goes to the second expression, which holds the terms with no listed
  // variable.
  Expression rest(envidx, offset);
  for (const OneVarTerm& t : linear.entries()) {
    if (is_zero(t.bias)) continue;
    (listed.contains(t.idx) ? with : rest).linear.add(t.idx, t.bias);
  }
  if (quadratic) {
    QuadraticCursor cursor(*quadratic);
    while (auto t = cursor.next()) {
      // A quadratic term goes to the first expression if either of its ends is listed.
      Expression& to = listed.contains(t->row) || listed.contains(t->column) ? with : rest;
      if (!to.quadratic) to.quadratic.emplace();
      to.quadratic->entry(t->row, t->column) += t->coefficient;
    }
  }
  if (higher_order) {
    for (const auto& [list, c] : *higher_order) {
      if (is_zero(c)) continue;
      Expression& to = involves(list.span()) ? with : rest;
      if (!to.higher_order) to.higher_order.emplace();
      to.higher_order->entry(list.span()) += c;
    }
  }
  return std::pair<Expression, Expression>(std::move(with), std::move(rest));
}

// ---- evaluation ----

namespace {

// The sum in the order Expression::evaluate promises; value(i) gives the
// value of variable i.
template <typename ValueOf>
double evaluate_terms(const Expression& e, ValueOf value) {
  // The sum starts from the offset and adds the terms in the promised order, skipping zeros before
  // reading any value.
  double s = e.offset;
  for (const OneVarTerm& t : e.linear.entries()) {
    if (!is_zero(t.bias)) s += t.bias * value(t.idx);
  }
  if (e.quadratic) {
    for (const TwoVarTerm& row : e.quadratic->rows()) {
      for (const OneVarTerm& t : row.neighborhood.entries()) {
        // The two values are multiplied first and then scaled by the coefficient, matching the
        // order promised for the batched kernels.
        if (!is_zero(t.bias)) s += t.bias * (value(row.idx) * value(t.idx));
      }
    }
  }
  if (e.higher_order) {
    for (const auto& [list, c] : *e.higher_order) {
      if (is_zero(c)) continue;
      double p = c;
      // Each stored index multiplies the product once, so a repeated index contributes a power.
      for (std::uint32_t k : list) p *= value(k);
      s += p;
    }
  }
  return s;
}

}  // namespace

double Expression::evaluate(std::span<const double> values) const {
  return evaluate_terms(*this, [&](std::uint32_t i) {
    // An index beyond the values is a fault rather than an out-of-range read.
    if (i >= values.size()) [[unlikely]] missing_value(i);
    return values[i];
  });
}

double Expression::evaluate(const IndexPositions& positions, std::span<const double> values) const {
  return evaluate_terms(*this, [&](std::uint32_t i) {
    // The position is checked against values before it is used as an index.
    const std::uint32_t p = positions.find(i);
    if (p >= values.size()) [[unlikely]] missing_value(i);
    return values[p];
  });
}

namespace {

// The kernels in two builds; evaluate_blocks picks one per call.
namespace baseline {
#include "core/expression_eval_columns.inc"
}  // namespace baseline

#if OV_EVAL_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#include "core/expression_eval_columns.inc"
}  // namespace avx2
#pragma GCC pop_options
#endif

template <typename ColumnOf>
void evaluate_blocks(const Expression& e, ColumnOf column_of, std::size_t num_samples,
                     std::span<double> out) {
#if OV_EVAL_AVX2
  // The CPU check runs once; a function-local static is initialized once even with concurrent
  // callers.
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) return avx2::evaluate_blocks(e, column_of, num_samples, out);
#endif
  baseline::evaluate_blocks(e, column_of, num_samples, out);
}

}  // namespace

void Expression::evaluate_columns(std::span<const double* const> columns,
                                  std::size_t num_samples, std::span<double> out) const {
  evaluate_blocks(
      *this,
      [&](std::uint32_t i) {
        // A missing or null column is a fault, caught before the kernel dereferences it.
        if (i >= columns.size() || columns[i] == nullptr) [[unlikely]] missing_value(i);
        return columns[i];
      },
      num_samples, out);
}

void Expression::evaluate_columns(const IndexPositions& positions,
                                  std::span<const double* const> columns, std::size_t num_samples,
                                  std::span<double> out) const {
  evaluate_blocks(
      *this,
      [&](std::uint32_t i) {
        const std::uint32_t p = positions.find(i);
        // The check is made on the position, but the fault names the variable index i.
        if (p >= columns.size() || columns[p] == nullptr) [[unlikely]] missing_value(i);
        return columns[p];
      },
      num_samples, out);
}

}  // namespace ov::core
