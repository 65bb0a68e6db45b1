#include "python/expression/expression_ops.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/term/coefficient.hpp"
#include "python/errors/exceptions.hpp"

namespace ov::py {

Status add_operand(core::Expression& target, const OpsOther& o) {
  return std::visit(
      [&](const auto& v) -> Status {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ExprContent>) {
          return v.read([&](const core::Expression& oe) { return target.add_assign(oe); });
        } else if constexpr (std::is_same_v<V, core::VarRef>) {
          return target.add_assign_var(v, 1.0);
        } else {
          target.offset = v + target.offset;
          return {};
        }
      },
      o.value);
}

Status sub_operand(core::Expression& target, const OpsOther& o) {
  return std::visit(
      [&](const auto& v) -> Status {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ExprContent>) {
          return target.add_assign(std::move(v.clone()).neg());
        } else if constexpr (std::is_same_v<V, core::VarRef>) {
          return target.add_assign_var(v, -1.0);
        } else {
          target.offset = target.offset - v;
          return {};
        }
      },
      o.value);
}

Status mul_operand(core::Expression& target, const OpsOther& o) {
  return std::visit(
      [&](const auto& v) -> Status {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ExprContent>) {
          return v.read([&](const core::Expression& oe) {
            reserve_product(target, oe);
            return target.mul_assign(oe);
          });
        } else if constexpr (std::is_same_v<V, core::VarRef>) {
          return target.mul_var(v);
        } else {
          target.mul_assign_f64(v);
          return {};
        }
      },
      o.value);
}

Result<core::Expression> expr_content_add(const ExprContent& e, const OpsOther& o) {
  core::Expression out = e.clone();
  OV_TRY(add_operand(out, o));
  return out;
}

Result<core::Expression> expr_content_sub(const ExprContent& e, const OpsOther& o) {
  core::Expression out = e.clone();
  OV_TRY(sub_operand(out, o));
  return out;
}

Result<core::Expression> expr_content_rsub(const ExprContent& e, const OpsOther& o) {
  core::Expression out = expr_content_neg(e);
  OV_TRY(add_operand(out, o));
  return out;
}

Result<core::Expression> expr_content_mul(const ExprContent& e, const OpsOther& o) {
  if (const double* v = std::get_if<double>(&o.value)) {
    return e.read([&](const core::Expression& self) { return self.scaled(*v); });
  }
  core::Expression out = e.clone();
  OV_TRY(mul_operand(out, o));
  return out;
}

core::Expression expr_content_neg(const ExprContent& e) { return std::move(e.clone()).neg(); }

namespace {

// An expression operand of at most one linear term (what `c * x` makes),
// taken without a copy of the expression: the identity of its environment,
// its offset and its term.
struct LinearTerm {
  util::Uuid env;
  double offset = 0.0;
  core::OneVarTerm term;
  bool has_term = false;
};

// What an in-place operation applies once the target is locked: an
// expression operand is copied before, so that the operand's lock is not
// taken while the target's write lock is held, unless both may be held at
// once and the operand is another value, which is then read where it stands.
struct Snapshot {
  std::variant<core::Expression, core::VarRef, double, LinearTerm, const ExprContent*> value;
};

// The operand as a LinearTerm when it is one, negated as neg() negates (the
// offset's sign flips, a zero term disappears).
std::optional<LinearTerm> linear_term(const core::Expression& e, bool negate) {
  if (e.quadratic || e.higher_order) return std::nullopt;
  const auto terms = e.linear.entries();
  if (terms.size() > 1) return std::nullopt;
  LinearTerm t{e.envidx.id(), e.offset, {}, !terms.empty()};
  if (t.has_term) t.term = terms.front();
  if (negate) {
    t.offset = -t.offset;
    if (t.has_term && core::is_zero(t.term.bias)) {
      t.has_term = false;
    } else {
      t.term.bias = -t.term.bias;
    }
  }
  return t;
}

// target += t, as add_assign adds an expression holding only t.
Status add_linear_term(core::Expression& target, const LinearTerm& t) {
  if (!(target.envidx.id() == t.env)) return CoreError(ErrorKind::DifferentEnvironments);
  target.offset += t.offset;
  target.linear.biases.add_all(std::span<const core::OneVarTerm>(&t.term, t.has_term ? 1 : 0));
  return {};
}

// `sums` lets an operand of one linear term come as a LinearTerm, which only
// additions apply.
Snapshot snapshot(const ExprContent& target, const OpsOther& o, bool negate, bool sums) {
  return std::visit(
      [&](const auto& v) -> Snapshot {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ExprContent>) {
          if (sums) {
            auto small = v.read([&](const core::Expression& e) { return linear_term(e, negate); });
            if (small) return Snapshot{*small};
          }
          if (kTwoValuesLockedAtOnce && !negate && !target.same_value(v)) return Snapshot{&v};
          core::Expression copy = v.clone();
          if (negate) return Snapshot{std::move(copy).neg()};
          return Snapshot{std::move(copy)};
        } else {
          return Snapshot{v};
        }
      },
      o.value);
}

// Runs f(const core::Expression&) on the operand an expression snapshot
// holds, read where it stands or copied.
template <class F>
Status with_operand_expression(const Snapshot& s, F&& f) {
  if (auto* in_place = std::get_if<const ExprContent*>(&s.value)) return (*in_place)->read(f);
  return f(std::get<core::Expression>(s.value));
}

bool is_expression(const Snapshot& s) {
  return std::holds_alternative<core::Expression>(s.value) ||
         std::holds_alternative<const ExprContent*>(s.value);
}

}  // namespace

Status expr_content_add_assign(const ExprContent& target, const OpsOther& o) {
  Snapshot s = snapshot(target, o, false, true);
  return target.write([&](core::Expression& t) -> Status {
    if (auto* l = std::get_if<LinearTerm>(&s.value)) return add_linear_term(t, *l);
    if (is_expression(s)) {
      return with_operand_expression(s, [&](const core::Expression& e) { return t.add_assign(e); });
    }
    if (auto* x = std::get_if<core::VarRef>(&s.value)) return t.add_assign_var(*x, 1.0);
    t.offset = std::get<double>(s.value) + t.offset;
    return {};
  });
}

Status expr_content_sub_assign(const ExprContent& target, const OpsOther& o) {
  Snapshot s = snapshot(target, o, true, true);
  return target.write([&](core::Expression& t) -> Status {
    if (auto* l = std::get_if<LinearTerm>(&s.value)) return add_linear_term(t, *l);
    if (auto* e = std::get_if<core::Expression>(&s.value)) return t.add_assign(*e);
    if (auto* x = std::get_if<core::VarRef>(&s.value)) return t.add_assign_var(*x, -1.0);
    t.offset = t.offset - std::get<double>(s.value);
    return {};
  });
}

Status expr_content_mul_assign(const ExprContent& target, const OpsOther& o) {
  Snapshot s = snapshot(target, o, false, false);
  return target.write([&](core::Expression& t) -> Status {
    if (is_expression(s)) {
      return with_operand_expression(s, [&](const core::Expression& e) {
        reserve_product(t, e);
        return t.mul_assign(e);
      });
    }
    if (auto* x = std::get_if<core::VarRef>(&s.value)) return t.mul_var(*x);
    t.mul_assign_f64(std::get<double>(s.value));
    return {};
  });
}

Status expr_content_pow_assign(const ExprContent& target, std::uint64_t n) {
  return target.write([&](core::Expression& t) -> Status {
    core::Expression result = t.clone();
    OV_TRY(power_in_place(result, n));
    t = std::move(result);
    return {};
  });
}

namespace {

// How big an expression is: its non-zero terms (the offset counting as one)
// and the length of its longest term.
struct Size {
  double terms = 0;
  double width = 0;
};

Size size_of(const core::Expression& e) {
  Size s;
  if (!core::is_zero(e.offset)) s.terms += 1;
  for (const core::OneVarTerm& t : e.linear.entries()) {
    if (!core::is_zero(t.bias)) s.terms += 1;
  }
  if (e.quadratic) {
    for (const core::TwoVarTerm& row : e.quadratic->rows()) {
      for (const core::OneVarTerm& t : row.neighborhood.entries()) {
        if (!core::is_zero(t.bias)) s.terms += 1;
      }
    }
  }
  if (e.higher_order) {
    for (const auto& [list, c] : *e.higher_order) {
      if (!core::is_zero(c)) s.terms += 1;
    }
  }
  s.width = static_cast<double>(e.degree());
  return s;
}

// Index slots the terms of a product may hold at most (128 MiB of indices);
// a product that could need more refuses before it is built.
constexpr double kMaxProductSlots = double(1u << 25);
// Index slots the pairs of terms of a product may pass through: a product
// whose rules leave few distinct terms may still make many pairs, and a
// product cannot be interrupted once it runs.
constexpr double kMaxProductWork = 8 * kMaxProductSlots;
// Work of the step-by-step products of a power (its pair slots plus a fixed
// cost per step) after which the rest of the exponent is reached by squaring.
constexpr double kStepBudget = 1e7;
constexpr double kStepCost = 64;
// Work of the products that stand in for those of a power's squaring that
// exceed the limits, all together: as much as one product may do.
constexpr double kMaxStandInWork = kMaxProductWork;

// The work (pair slots) of a * b, or nothing when the product exceeds the
// limits. The pairs of non-zero terms bound the result's terms; when they
// alone would exceed the limit, so do the distinct terms the product rules
// can leave. Factors of two environments pass: the product refuses them.
std::optional<double> product_work(const core::Expression& a, const Size& sa,
                                   const core::Expression& b, const Size& sb) {
  const double pairs = std::max(sa.terms, 1.0) * std::max(sb.terms, 1.0);
  const double width = std::max(sa.width + sb.width, 1.0);
  const double work = pairs * width;
  if (work <= kMaxProductSlots || !a.envidx.same_as(b.envidx)) return work;
  if (work > kMaxProductWork) return std::nullopt;
  const double terms = core::Expression::distinct_product_terms(a, b, pairs);
  if (terms * width > kMaxProductSlots) return std::nullopt;
  return work;
}

// Checks that a * b stays within the limits before it is built and returns
// its work; std::bad_alloc (MemoryError) beyond them.
double reserve_product(const core::Expression& a, const Size& sa, const core::Expression& b,
                       const Size& sb) {
  const std::optional<double> work = product_work(a, sa, b, sb);
  if (!work) throw std::bad_alloc();
  return *work;
}

// The powers base^(2^i) that the squaring of a power has made, with their
// sizes.
struct Squares {
  std::vector<core::Expression> powers;
  std::vector<Size> sizes;
};

// cur times base^e where cur times the power that squaring would use exceeds
// the limits (or squaring could not make it): products by the powers already
// made stand in for it. Each step multiplies by the power whose products
// would cost least, as many as `ahead` (the exponent the whole power still
// has to reach, e included) holds, with cur as it is now, among those whose
// product with cur stays within the limits; a power that stops growing costs
// least by the base itself, as step by step. std::bad_alloc (MemoryError)
// when no product with cur stays within the limits, or when the cheapest way
// to reach `ahead` needs more than `work_left`, which the products spend: a
// way of too many products is refused before it starts.
Status multiply_through_smaller_powers(core::Expression& cur, const Squares& squares,
                                       std::uint64_t e, std::uint64_t ahead, double& work_left) {
  while (e > 0) {
    const Size cur_size = size_of(cur);
    std::optional<std::size_t> best;
    double best_step = 0;
    double best_cost = 0;
    for (std::size_t i = 0; i < squares.powers.size() && (std::uint64_t{1} << i) <= e; ++i) {
      const std::optional<double> work =
          product_work(cur, cur_size, squares.powers[i], squares.sizes[i]);
      if (!work) continue;
      const double step = *work + kStepCost;
      const double cost = static_cast<double>(ahead >> i) * step;
      if (!best || cost < best_cost) {
        best = i;
        best_step = step;
        best_cost = cost;
      }
    }
    if (!best || best_cost > work_left) throw std::bad_alloc();
    work_left -= best_step;
    OV_TRY(cur.mul_assign(squares.powers[*best]));
    e -= std::uint64_t{1} << *best;
    ahead -= std::uint64_t{1} << *best;
  }
  return {};
}

}  // namespace

void reserve_product(const core::Expression& a, const core::Expression& b) {
  reserve_product(a, size_of(a), b, size_of(b));
}

Status power_in_place(core::Expression& base_expr, std::uint64_t n) {
  if (n == 0) {
    base_expr = core::Expression(base_expr.envidx, 1.0);
    return {};
  }
  if (n == 1) return {};
  const core::Expression base = base_expr.clone();
  const Size base_size = size_of(base);
  core::Expression& cur = base_expr;
  // The values one and two steps back: a power whose value repeats (a binary
  // variable, a spin's 1 and s) is decided by where the exponent falls.
  std::optional<core::Expression> prev;
  std::optional<core::Expression> prev2;
  const std::uint64_t total = n - 1;  // products to make
  std::uint64_t done = 0;
  double work = 0;
  while (done < total && work < kStepBudget) {
    work += reserve_product(cur, size_of(cur), base, base_size) + kStepCost;
    prev2 = std::move(prev);
    prev = cur.clone();
    OV_TRY(cur.mul_assign(base));
    ++done;
    if (cur.eq(*prev)) return {};
    if (prev2 && cur.eq(*prev2)) {
      if ((total - done) % 2 == 1) cur = std::move(*prev);
      return {};
    }
  }
  if (done == total) return {};
  // The rest by squaring: cur * base^(total - done), bit j of the rest
  // multiplying by base^(2^j). Where a product of that road exceeds the
  // limits, smaller powers stand in for it; elsewhere the road and its
  // rounding stay as they are.
  std::uint64_t rest = total - done;
  Squares squares;
  squares.powers.push_back(base.clone());
  squares.sizes.push_back(base_size);
  bool squaring_refused = false;
  double stand_in_work_left = kMaxStandInWork;
  for (unsigned j = 0;; ++j) {
    if (rest & 1) {
      const bool made = j < squares.powers.size();
      if (made && product_work(cur, size_of(cur), squares.powers[j], squares.sizes[j])) {
        OV_TRY(cur.mul_assign(squares.powers[j]));
      } else {
        OV_TRY(multiply_through_smaller_powers(cur, squares, std::uint64_t{1} << j, rest << j,
                                               stand_in_work_left));
      }
    }
    rest >>= 1;
    if (rest == 0) break;
    if (squaring_refused) continue;
    const Size& last = squares.sizes.back();
    if (!product_work(squares.powers.back(), last, squares.powers.back(), last)) {
      squaring_refused = true;
      continue;
    }
    squares.powers.push_back(squares.powers.back().clone());
    OV_TRY(squares.powers.back().mul_assign(squares.powers.back()));
    squares.sizes.push_back(size_of(squares.powers.back()));
  }
  return {};
}

PyResult<std::uint64_t> check_non_negative(std::int64_t n) {
  if (n < 0) return value_error("Expected a non-negative number, received: " + std::to_string(n));
  return static_cast<std::uint64_t>(n);
}

PyErr modulo_not_supported() {
  return error_of<Exc::PyOrvoModelError>("the 'modulo' parameter is not supported.");
}

}  // namespace ov::py
