// Expression arithmetic and the products of expressions.
//
// Products are streamed into their accumulator as they are made instead of
// being gathered in lists first: the accumulator is a separate expression
// that no producer reads, so the terms arrive in the same order and give the
// same sums, without a list of millions of terms in between. The environment's
// read lock is held once around a whole product rather than once per rule.
#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "core/expression.hpp"
#include "core/expression_items.hpp"

namespace ov::core {
namespace {

// The products with a linear term pass the product of both coefficients to
// the rule instead of scaling its result: a twin product is an exact 0.0
// that no coefficient may scale (an infinite one would make it NaN), and for
// every other result the one multiplication is the same.

// Outer: the linear terms; inner: the quadratic terms.
template <typename Sink>
void each_linear_quadratic(const Environment& env, const Linear& l, const Quadratic& q,
                           Sink&& sink) {
  for (const OneVarTerm& lt : l.entries()) {
    if (is_zero(lt.bias)) continue;
    QuadraticCursor cursor(q);
    while (auto qt = cursor.next()) {
      sink(list_product(env, lt.idx, IndexList{qt->row, qt->column}, qt->coefficient * lt.bias));
    }
  }
}

// Outer: the linear terms; inner: the higher-order terms.
template <typename Sink>
void each_linear_higher_order(const Environment& env, const Linear& l, const HigherOrder& h,
                              Sink&& sink) {
  for (const OneVarTerm& lt : l.entries()) {
    if (is_zero(lt.bias)) continue;
    for (const auto& [list, c] : h) {
      if (is_zero(c)) continue;
      sink(list_product(env, lt.idx, list, c * lt.bias));
    }
  }
}

// Outer: the quadratic terms (row r, column c); inner: the higher-order terms
// (list L): list rule with r and L followed by c.
template <typename Sink>
void each_quadratic_higher_order(const Environment& env, const Quadratic& q, const HigherOrder& h,
                                 Sink&& sink) {
  QuadraticCursor cursor(q);
  while (auto qt = cursor.next()) {
    for (const auto& [list, c] : h) {
      if (is_zero(c)) continue;
      IndexList factors;
      factors.reserve(list.size() + 2);
      factors.append(list.span());
      factors.push_back(qt->column);
      sink(list_product(env, qt->row, std::move(factors), c * qt->coefficient));
    }
  }
}

// Outer: the quadratic terms (r, c, a) of the first part; inner: those
// (s, d, b) of the second: list rule with r and [c, s, d].
template <typename Sink>
void each_quadratic_quadratic(const Environment& env, const Quadratic& qa, const Quadratic& qb,
                              Sink&& sink) {
  QuadraticCursor outer(qa);
  while (auto a = outer.next()) {
    QuadraticCursor inner(qb);
    while (auto b = inner.next()) {
      sink(list_product(env, a->row, IndexList{a->column, b->row, b->column},
                        b->coefficient * a->coefficient));
    }
  }
}

// Outer: the higher-order terms (M, a) of the first part; inner: those (L, b)
// of the second: list rule with M's last index and L followed by the rest of M.
template <typename Sink>
void each_higher_order_higher_order(const Environment& env, const HigherOrder& ha,
                                    const HigherOrder& hb, Sink&& sink) {
  for (const auto& [m, a] : ha) {
    if (is_zero(a)) continue;
    for (const auto& [l, b] : hb) {
      if (is_zero(b)) continue;
      IndexList factors;
      factors.reserve(l.size() + m.size());
      factors.append(l.span());
      factors.append(m.span());
      // No table holds a list of fewer than three indices (the decoder
      // refuses them), so factors is never empty; the guard keeps back()
      // defined all the same.
      if (factors.empty()) {
        sink(ProductTerm::constant(b * a));
        continue;
      }
      const std::uint32_t v = factors.back();
      factors.pop_back();
      sink(list_product(env, v, std::move(factors), b * a));
    }
  }
}

// Outer: the linear terms of a; inner: those of b (pair rule), each variable's
// facts looked up once.
template <typename Sink>
void each_linear_linear(const Environment& env, const Linear& a, const Linear& b, Sink&& sink) {
  const auto inner = b.entries();
  std::vector<VarFacts> inner_facts;
  inner_facts.reserve(inner.size());
  for (const OneVarTerm& t : inner) {
    inner_facts.push_back(is_zero(t.bias) ? VarFacts{} : var_facts(env, t.idx));
  }
  for (const OneVarTerm& at : a.entries()) {
    if (is_zero(at.bias)) continue;
    const VarFacts af = var_facts(env, at.idx);
    for (std::size_t j = 0; j < inner.size(); ++j) {
      if (is_zero(inner[j].bias)) continue;
      sink(pair_product(at.idx, af, inner[j].idx, inner_facts[j], inner[j].bias * at.bias));
    }
  }
}

// The non-zero terms of one part, each coefficient multiplied by the offset
// o of the other factor.
template <typename Sink>
void each_scaled(const Linear& l, double o, Sink&& sink) {
  for (const OneVarTerm& t : l.entries()) {
    if (!is_zero(t.bias)) sink(ProductTerm::linear(t.idx, times_offset(t.bias, o)));
  }
}
template <typename Sink>
void each_scaled(const Quadratic& q, double o, Sink&& sink) {
  q.for_each_nonzero([&](std::uint32_t r, std::uint32_t c, double k) {
    sink(ProductTerm::quadratic(r, c, times_offset(k, o)));
  });
}
template <typename Sink>
void each_scaled(const HigherOrder& h, double o, Sink&& sink) {
  for (const auto& [list, c] : h) {
    if (!is_zero(c)) sink(ProductTerm::higher_order(list, times_offset(c, o)));
  }
}

// The non-zero terms of e, part by part, scaled as above.
template <typename Sink>
void each_scaled(const Expression& e, double o, Sink&& sink) {
  each_scaled(e.linear, o, sink);
  if (e.quadratic) each_scaled(*e.quadratic, o, sink);
  if (e.higher_order) each_scaled(*e.higher_order, o, sink);
}

// A part's scaled terms as a list.
template <typename Part>
std::vector<ProductTerm> scaled_list(const Part& part, double o) {
  std::vector<ProductTerm> out;
  each_scaled(part, o, [&](ProductTerm p) { out.push_back(std::move(p)); });
  return out;
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_terms(std::span<const OneVarTerm> a, std::span<const OneVarTerm> b) {
  return std::ranges::equal(a, b, [](const OneVarTerm& s, const OneVarTerm& t) {
    return s.idx == t.idx && same_bits(s.bias, t.bias);
  });
}

// Whether two expressions store the same terms, zeros included, in the same
// order and with the same bits: everything a product reads of its operands.
bool identical(const Expression& a, const Expression& b) {
  if (!same_bits(a.offset, b.offset) || !same_terms(a.linear.entries(), b.linear.entries()))
    return false;
  if (a.quadratic.has_value() != b.quadratic.has_value() ||
      a.higher_order.has_value() != b.higher_order.has_value())
    return false;
  if (a.quadratic && !std::ranges::equal(a.quadratic->rows(), b.quadratic->rows(),
                                         [](const TwoVarTerm& s, const TwoVarTerm& t) {
                                           return s.idx == t.idx &&
                                                  same_terms(s.neighborhood.entries(),
                                                             t.neighborhood.entries());
                                         }))
    return false;
  return !a.higher_order ||
         std::ranges::equal(*a.higher_order, *b.higher_order, [](const auto& s, const auto& t) {
           return s.first == t.first && same_bits(s.second, t.second);
         });
}

// Terms of degree at most d over `once` variables that appear at most once
// in a term and `repeating` ones that may repeat: the sum over j of
// C(once, j) * C(repeating + d - j, d - j). Returns `cap` once the sum
// passes it.
double monomials_up_to(double once, double repeating, double d, double cap) {
  // C(repeating + d, d), built as a product whose partial values only grow.
  const double k = std::min(repeating, d);
  double with_repeats = 1;
  for (double i = 1; i <= k; ++i) {
    with_repeats = with_repeats * (repeating + d - k + i) / i;
    if (with_repeats > cap) return cap;
  }
  double sum = 0;
  double choose_once = 1;  // C(once, j)
  for (double j = 0; j <= std::min(once, d); ++j) {
    sum += choose_once * with_repeats;
    if (sum > cap) return cap;
    choose_once = choose_once * (once - j) / (j + 1);
    with_repeats = with_repeats * (d - j) / (repeating + d - j);
  }
  return sum;
}

// An expression with the same parts present, all empty.
Expression emptied(const Expression& e, double offset) {
  Expression out(e.envidx, offset);
  if (e.quadratic) out.quadratic.emplace();
  if (e.higher_order) out.higher_order.emplace();
  return out;
}

}  // namespace

// ---- scaling, sums, negation ----

void Expression::mul_assign_f64(double x) {
  offset = scale_offset(offset, x);
  linear.scale(x);
  if (quadratic) quadratic->scale(x);
  if (higher_order) higher_order->scale(x);
}

Expression Expression::scaled(double x) const {
  if (is_zero(x)) return emptied(*this, scale_offset(offset, x));
  Expression out = clone();
  out.mul_assign_f64(x);
  return out;
}

Expression Expression::mul_f64(double x) && {
  mul_assign_f64(x);
  return std::move(*this);
}

Status Expression::add_assign(const Expression& other) {
  OV_TRY(check_same_env(envidx, other.envidx));
  if (&other == this) {
    const Expression copy = other;
    return add_assign(copy);
  }
  offset += other.offset;
  linear.biases.add_all(other.linear.entries());
  if (other.quadratic) {
    if (!quadratic) {
      quadratic = *other.quadratic;
    } else {
      for (const TwoVarTerm& row : other.quadratic->rows()) {
        if (!row.neighborhood.has_nonzero()) continue;
        quadratic->row_entry(row.idx).neighborhood.add_all(row.neighborhood.entries());
      }
    }
  }
  if (other.higher_order) {
    if (!higher_order) {
      higher_order = *other.higher_order;
    } else {
      for (const auto& [list, c] : *other.higher_order) {
        if (!is_zero(c)) higher_order->entry(list.span()) += c;
      }
    }
  }
  return {};
}

Status Expression::add_assign_var(const VarRef& x, double c) {
  OV_TRY(check_same_env(envidx, x.env()));
  OV_TRY(x.check());
  linear.add(x.index(), c);
  return {};
}

Expression Expression::neg() && {
  offset = -offset;
  linear.biases.negate_nonzero();
  if (quadratic) {
    for (TwoVarTerm& row : quadratic->rows_mut()) row.neighborhood.negate_nonzero();
  }
  if (higher_order) {
    HigherOrder negated = HigherOrder::with_capacity(higher_order->size());
    for (const auto& [list, c] : *higher_order) negated.table_mut().emplace(list, -c);
    higher_order = std::move(negated);
  }
  return std::move(*this);
}

Result<Expression> Expression::add_var(const VarRef& x) const {
  Expression out = clone();
  OV_TRY(out.add_assign_var(x, 1.0));
  return out;
}

Result<Expression> Expression::sub_var(const VarRef& x) const {
  Expression out = clone();
  OV_TRY(out.add_assign_var(x, -1.0));
  return out;
}

Result<Expression> Expression::sub(const Expression& b) const {
  OV_TRY(check_same_env(envidx, b.envidx));
  Expression out = clone();
  OV_TRY(out.add_assign(b.clone().neg()));
  return out;
}

// ---- products ----

void Expression::add_product(ProductTerm t) {
  switch (t.kind) {
    case ProductTerm::Kind::Constant: offset += t.coefficient; break;
    case ProductTerm::Kind::Linear: linear.add(t.first, t.coefficient); break;
    case ProductTerm::Kind::Quadratic:
      if (is_zero(t.coefficient)) break;
      if (!quadratic) quadratic.emplace();
      quadratic->entry(t.first, t.second) += t.coefficient;
      break;
    case ProductTerm::Kind::HigherOrder:
      if (higher_order) {
        higher_order->entry(std::move(t.list)) += t.coefficient;
      } else if (!is_zero(t.coefficient)) {
        higher_order.emplace();
        higher_order->entry(std::move(t.list)) = t.coefficient;
      }
      break;
  }
}

void Expression::add_products(std::vector<ProductTerm> terms) {
  for (ProductTerm& t : terms) add_product(std::move(t));
}

std::vector<ProductTerm> Expression::to_product_terms(double x) const {
  std::vector<ProductTerm> out;
  out.push_back(ProductTerm::constant(times_offset(offset, x)));
  each_scaled(*this, x, [&](ProductTerm p) { out.push_back(std::move(p)); });
  return out;
}

Status Expression::mul_var(const VarRef& x) {
  OV_TRY(check_same_env(envidx, x.env()));
  OV_TRY(x.check());
  OV_TRY(check_variables());
  mul_checked_var(x.index());
  return {};
}

void Expression::mul_checked_var(std::uint32_t v) {
  Expression out(envidx);
  if (!is_zero(offset)) out.linear.add(v, offset);
  auto sink = [&](ProductTerm p) { out.add_product(std::move(p)); };
  envidx.read([&](const Environment& env) {
    const VarFacts vf = var_facts(env, v);
    for (const OneVarTerm& t : linear.entries()) {
      if (!is_zero(t.bias)) sink(pair_product(v, vf, t.idx, var_facts(env, t.idx), t.bias));
    }
    if (quadratic) {
      QuadraticCursor cursor(*quadratic);
      while (auto t = cursor.next()) {
        sink(list_product(env, v, IndexList{t->row, t->column}, t->coefficient));
      }
    }
    if (higher_order) {
      for (const auto& [list, c] : *higher_order) {
        if (!is_zero(c)) sink(list_product(env, v, list, c));
      }
    }
  });
  *this = std::move(out);
}

void Expression::mul_terms(Expression& acc, const Expression& a, const Expression& b) {
  auto sink = [&](ProductTerm p) { acc.add_product(std::move(p)); };
  // 1. a times b's offset.
  acc.add_product(ProductTerm::constant(times_offset(a.offset, b.offset)));
  each_scaled(a, b.offset, sink);
  a.envidx.read([&](const Environment& env) {
    // 2. b's linear terms with a's offset, a's linear terms, and a's
    //    quadratic and higher-order terms.
    each_scaled(b.linear, a.offset, sink);
    each_linear_linear(env, a.linear, b.linear, sink);
    if (a.quadratic) each_linear_quadratic(env, b.linear, *a.quadratic, sink);
    if (a.higher_order) each_linear_higher_order(env, b.linear, *a.higher_order, sink);
    // 3. b's quadratic terms with a's offset and every part of a.
    if (b.quadratic) {
      each_scaled(*b.quadratic, a.offset, sink);
      each_linear_quadratic(env, a.linear, *b.quadratic, sink);
      if (a.quadratic) each_quadratic_quadratic(env, *a.quadratic, *b.quadratic, sink);
      if (a.higher_order) each_quadratic_higher_order(env, *b.quadratic, *a.higher_order, sink);
    }
    // 4. b's higher-order terms with a's offset and every part of a.
    if (b.higher_order) {
      each_scaled(*b.higher_order, a.offset, sink);
      each_linear_higher_order(env, a.linear, *b.higher_order, sink);
      if (a.quadratic) each_quadratic_higher_order(env, *a.quadratic, *b.higher_order, sink);
      if (a.higher_order) {
        each_higher_order_higher_order(env, *a.higher_order, *b.higher_order, sink);
      }
    }
  });
}

Result<Expression> Expression::product_into(Expression acc, const Expression& a,
                                            const Expression& b) {
  OV_TRY(check_same_env(a.envidx, b.envidx));
  OV_TRY(a.check_variables());
  if (&b != &a) OV_TRY(b.check_variables());
  mul_terms(acc, a, b);
  return acc;
}

double Expression::distinct_product_terms(const Expression& a, const Expression& b, double cap) {
  util::IndexSet<std::uint32_t> variables;
  for (const Expression* e : {&a, &b}) {
    for (ExpressionVariableIndices walk(*e); auto idx = walk.next();) variables.insert(*idx);
  }
  double once = 0;
  a.envidx.read([&](const Environment& env) {
    for (std::uint32_t idx : variables) {
      const Variable* v = env.find(idx);
      if (v && (v->vtype == Vtype::Binary || v->vtype == Vtype::InvertedBinary ||
                v->vtype == Vtype::Spin)) {
        once += 1;
      }
    }
  });
  const double degree = static_cast<double>(a.degree() + b.degree());
  return monomials_up_to(once, static_cast<double>(variables.size()) - once, degree, cap);
}

Status Expression::mul_assign(const Expression& other) {
  OV_ASSIGN(Expression product, product_into(Expression(envidx), *this, other));
  *this = std::move(product);
  return {};
}

Status Expression::pow_assign(std::uint64_t n) {
  if (n == 0) {
    *this = Expression(envidx, 1.0);
    return {};
  }
  if (n == 1) return {};
  // Each power is the one before times the base and depends on nothing else,
  // so once a power repeats the previous one (a binary variable, an infinite
  // coefficient) or the one two steps back (a spin variable alternating with
  // 1), every later power is known without computing it.
  const Expression base = clone();
  std::optional<Expression> two_back;
  for (std::uint64_t i = 1; i < n; ++i) {
    OV_ASSIGN(Expression next, product_into(Expression(envidx), *this, base));
    // *this is the power i, next the power i + 1.
    if (identical(next, *this)) return {};
    if (two_back && identical(next, *two_back)) {
      if ((n - i - 1) % 2 == 0) *this = std::move(next);
      return {};
    }
    two_back = std::move(*this);
    *this = std::move(next);
  }
  return {};
}

// ---- the public product lists ----

std::vector<ProductTerm> Linear::scaled_products(double x) const { return scaled_list(*this, x); }

std::vector<ProductTerm> Quadratic::scaled_products(double x) const {
  return scaled_list(*this, x);
}

std::vector<ProductTerm> HigherOrder::scaled_products(double x) const {
  return scaled_list(*this, x);
}

std::vector<ProductTerm> linear_quadratic_products(const Environment& env, const Linear& l,
                                                   const Quadratic& q) {
  std::vector<ProductTerm> out;
  each_linear_quadratic(env, l, q, [&](ProductTerm p) { out.push_back(std::move(p)); });
  return out;
}

std::vector<ProductTerm> linear_higher_order_products(const Environment& env, const Linear& l,
                                                      const HigherOrder& h) {
  std::vector<ProductTerm> out;
  each_linear_higher_order(env, l, h, [&](ProductTerm p) { out.push_back(std::move(p)); });
  return out;
}

std::vector<ProductTerm> quadratic_higher_order_products(const Environment& env,
                                                         const Quadratic& q,
                                                         const HigherOrder& h) {
  std::vector<ProductTerm> out;
  each_quadratic_higher_order(env, q, h, [&](ProductTerm p) { out.push_back(std::move(p)); });
  return out;
}

// ---- variables ----

namespace varref {
namespace {
Expression single(const VarRef& x, double c) {
  Expression e(x.env());
  e.linear.add(x.index(), c);
  return e;
}
}  // namespace

Result<Expression> mul_f64(const VarRef& x, double c) {
  OV_TRY(x.check());
  // x scaled by c, built at once: a zero c leaves no term, as scaling does.
  Expression e(x.env(), scale_offset(0.0, c));
  e.linear.add(x.index(), c);
  return e;
}

Result<Expression> neg(const VarRef& x) {
  OV_TRY(x.check());
  return single(x, -1.0);
}

// The power is known from the vtype: the product rules keep a binary
// variable (either kind) as it is, turn a spin variable squared into 1, and
// repeat an integer or real one as a factor.
Result<Expression> pow(const VarRef& x, std::uint64_t n) {
  OV_ASSIGN(const Vtype vtype, x.vtype());
  if (n == 0) return Expression(x.env(), 1.0);
  switch (vtype) {
    case Vtype::Binary:
    case Vtype::InvertedBinary: return single(x, 1.0);
    case Vtype::Spin: return n % 2 == 0 ? Expression(x.env(), 1.0) : single(x, 1.0);
    case Vtype::Integer:
    case Vtype::Real: break;
  }
  if (n == 1) return single(x, 1.0);
  Expression e(x.env());
  if (n == 2) {
    e.add_product(ProductTerm::quadratic(x.index(), x.index(), 1.0));
  } else {
    e.add_product(ProductTerm::higher_order(IndexList::repeated(x.index(), n), 1.0));
  }
  return e;
}

Result<Expression> mul(const VarRef& a, const VarRef& b) {
  OV_TRY(check_same_env(a.env(), b.env()));
  OV_TRY(a.check());
  OV_TRY(b.check());
  Expression e = single(a, 1.0);
  e.mul_checked_var(b.index());
  return e;
}

Result<Expression> sub(const VarRef& a, const VarRef& b) {
  OV_TRY(check_same_env(a.env(), b.env()));
  OV_TRY(a.check());
  OV_TRY(b.check());
  Expression e = single(a, 1.0);
  e.linear.add(b.index(), -1.0);
  return e;
}

Result<Expression> sub_expression(const VarRef& x, const Expression& e) {
  OV_TRY(check_same_env(e.envidx, x.env()));
  OV_TRY(x.check());
  Expression out = e.clone().neg();
  out.linear.add(x.index(), 1.0);
  return out;
}

}  // namespace varref
}  // namespace ov::core
