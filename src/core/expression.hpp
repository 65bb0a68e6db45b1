// Expression: a constant offset plus linear, quadratic and higher-order terms
// over the variables of one environment, with 64-bit float coefficients. It is
// the value of every objective, every constraint's left-hand side and every
// intermediate result of arithmetic.
//
// Promises:
//  - Every stored index names a variable of `envidx`, except where a model
//    substitution deleted the variable while another expression of the
//    environment still names it. Operations that must look such an index up
//    (vtypes for products and counts, names for matches_by_name) fail with
//    VariableNotExisting carrying the index, and so do the blob encoders,
//    whose readers would refuse it; the others (copies, sums, scaling, eq,
//    degree, the walks by index, the message builders) treat it as any index.
//  - Zero rules: a coefficient is zero when it compares equal to 0.0 (-0.0 is
//    zero, NaN is not); a missing term reads 0.0; a term whose additions cancel
//    keeps its slot holding 0.0. Such a stored zero is skipped by the
//    iterators, num_vars, degree, scaling, products, evaluation, substitution,
//    separation, the derivative and matches_by_name; it counts only in the
//    positional comparison of the linear parts in `eq`.
//  - `quadratic` and `higher_order` start absent; arithmetic makes them present
//    when it first adds a non-zero term (or a whole part from another
//    expression); only the power 0 makes a present part absent again.
//  - Copies (`clone`, the copy constructor) share the environment handle and
//    keep every stored term, zeros included, and the higher-order table's keys
//    and iteration order.
//  - No operation locks the expression: the caller owns it or holds the lock
//    of the shared value around it. Lookups in the environment take its read
//    lock for a short while and never two environments' locks at once; callers
//    must not hold the environment's write lock.
//  - A failing operation returns its CoreError and leaves its operands as they
//    were.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/environment.hpp"
#include "core/product.hpp"
#include "core/term/higher_order.hpp"
#include "core/term/linear.hpp"
#include "core/term/quadratic.hpp"
#include "error/result.hpp"
#include "util/boxed.hpp"

namespace ov::core {

class IndexPositions;

class Expression {
 public:
  SharedEnvironment envidx;                  // the environment the indices name
  double offset = 0.0;                       // the constant term
  Linear linear;                             // linear terms
  // Most expressions are linear, so the other parts sit out of line.
  util::Boxed<Quadratic> quadratic;          // absent in a new expression
  util::Boxed<HigherOrder> higher_order;     // absent in a new expression

  // An expression with only a constant.
  explicit Expression(SharedEnvironment env, double offset = 0.0)
      : envidx(std::move(env)), offset(offset) {}

  // A copy sharing the environment.
  Expression clone() const { return *this; }

  // ---- queries ----

  // Exact equality: same environment, linear parts equal position by
  // position (stored zeros count), equal offsets, quadratic and higher-order
  // parts equal by coefficient (a part present on one side only makes them
  // unequal). NaN makes an expression unequal even to itself. Equal parts
  // have the same variables, so num_vars is equal too without being counted:
  // no variable is looked up.
  bool eq(const Expression& other) const;
  // Equality of the non-zero terms and the constant, with variables matched by
  // name; the expressions may belong to different environments.
  // VariableNotExisting when a variable looked up has been deleted: self's
  // variables first, other's once self's terms all match.
  Result<bool> matches_by_name(const Expression& other) const;
  // The number of variables that expression_variables yields.
  // VariableNotExisting for the first deleted one in walk order.
  Result<std::size_t> num_vars() const;
  // num_vars for writers, which cannot fail: a deleted variable counts as one
  // (its vtype, which could exclude it, is gone).
  std::size_t num_vars_counting_deleted() const;
  // VariableNotExisting for the first index of a non-zero term (in walk
  // order) whose variable has been deleted: what every product checks of its
  // factors before it looks their vtypes up, and what the encoders check, as
  // the decoders refuse such an index.
  Status check_variables() const;
  // The same for a caller that holds the read lock of envidx.
  Status check_variables_held() const;
  // 0 for a constant, 1 linear, 2 quadratic, else the longest non-zero
  // higher-order list (repeats counted).
  std::size_t degree() const;
  // The diagnostic text: `Expression { envidx: ..., offset: ..., linear: ...,
  // quadratic: ..., higher_order: ..., num_vars: ... }`.
  std::string debug_text() const;
  void append_debug_text(std::string& out) const;

  // ---- arithmetic ----
  // Products follow the vtype product rules (product.hpp). The offset is
  // always scaled; scaling by zero empties the parts (present ones stay
  // present). An offset that compares equal to 0.0 (either sign) is an
  // absent constant term: scaled by an infinity or a NaN, or multiplied in a
  // product with an infinite or NaN coefficient or offset, it gives 0.0 (with
  // the sign a finite factor of the same sign would give), never NaN; so c x
  // holds no constant for every c, and x times the constant NaN is NaN x.
  // Non-zero terms and a non-zero offset times NaN give NaN.

  Expression scaled(double x) const;
  Expression mul_f64(double x) &&;
  void mul_assign_f64(double x);
  // self += other. DifferentEnvironments.
  Status add_assign(const Expression& other);
  // self += c * x. DifferentEnvironments, then VariableNotExisting.
  Status add_assign_var(const VarRef& x, double c = 1.0);
  // The negation: the offset's sign flips (0.0 becomes -0.0), zero linear and
  // quadratic terms disappear (rows stay), higher-order zeros stay.
  Expression neg() &&;
  // Copy plus x (or minus x). DifferentEnvironments, then VariableNotExisting.
  Result<Expression> add_var(const VarRef& x) const;
  Result<Expression> sub_var(const VarRef& x) const;
  // self + (-b) as a new expression. DifferentEnvironments.
  Result<Expression> sub(const Expression& b) const;
  // self *= x. DifferentEnvironments, then VariableNotExisting (x, then
  // self's variables).
  Status mul_var(const VarRef& x);
  // mul_var for a variable of this environment already checked to exist.
  void mul_checked_var(std::uint32_t v);
  // self *= other. DifferentEnvironments, then VariableNotExisting (self's
  // variables, then other's).
  Status mul_assign(const Expression& other);
  // self to the power n: n = 0 gives the constant 1.0, n >= 2 the result of
  // multiplying by a copy of the base n - 1 times (bit for bit; the steps
  // stop early once the powers repeat). n >= 2: VariableNotExisting as
  // mul_assign.
  Status pow_assign(std::uint64_t n);

  // ---- product machinery ----

  // Adds product terms in order: constants to the offset always; zero linear
  // and quadratic terms are dropped; a higher-order term is added even when
  // zero once the part exists, and creates the part only when non-zero.
  void add_products(std::vector<ProductTerm> terms);
  void add_product(ProductTerm term);
  // The terms of self times the offset x of another factor: the constant
  // first, then the non-zero linear, quadratic and higher-order terms (a zero
  // offset on either side gives zeros, as in every product).
  std::vector<ProductTerm> to_product_terms(double x) const;
  // Accumulates a * b into `acc` (an empty expression on a's environment) and
  // returns it. DifferentEnvironments, then VariableNotExisting (a's
  // variables, then b's).
  static Result<Expression> product_into(Expression acc, const Expression& a,
                                         const Expression& b);
  // The accumulation of product_into (environments and variables already
  // checked).
  static void mul_terms(Expression& acc, const Expression& a, const Expression& b);
  // How many distinct terms a * b can hold, known before it is built: the
  // terms of degree up to a.degree() + b.degree() over the variables of both,
  // a binary (of either kind) or spin variable at most once in a term (the
  // product rules reduce its repeats; a deleted variable counts as one that
  // repeats).
  // Counting stops at `cap`, which is returned once the count passes it.
  static double distinct_product_terms(const Expression& a, const Expression& b, double cap);

  // ---- substitution, derivative, separation, evaluation ----

  // The expression with `target` replaced by `replacement`, products reduced
  // by the product rules. A binary target's twin, which stands for 1 -
  // target, is replaced by 1 - replacement in the same step (a twin target
  // leaves its binary as it is). DifferentEnvironments (target, then
  // replacement), then VariableNotExisting (target, then the factors of a
  // product the target's terms need).
  Result<Expression> substitute(const VarRef& target, const Expression& replacement) const;
  // The partial derivative by the variable of index k (not validated; an index
  // in no term gives the constant 0.0). The result's quadratic and
  // higher-order parts are present only when they hold a non-zero term.
  Expression derivative(std::uint32_t k) const;
  // The variables of the derivative by k (expression_variables).
  Result<std::vector<VarRef>> neighborhood(std::uint32_t k) const;
  // (the terms involving any listed variable, everything else with the
  // offset). DifferentEnvironments (all variables first), then
  // VariableNotExisting (in list order).
  Result<std::pair<Expression, Expression>> separate(std::span<const VarRef> variables) const;

  // The value for `values` (entry i is the value of variable i), summed in
  // this order: the offset, then c*v[i] per linear term, c*(v[a]*v[b]) per
  // quadratic term, and per higher-order term p = c, p *= v[k] for each
  // stored index; zero terms are skipped whatever the values they would read.
  // The same inputs give the same bits. A non-zero term whose index lies past
  // the end of `values` is an internal fault.
  double evaluate(std::span<const double> values) const;
  // The values of many samples at once: `columns[i]` points at the values of
  // variable i over num_samples samples; out[j] receives the value of sample
  // j, bit-identical to `evaluate` on that sample. The terms are walked once
  // per block of samples. A non-zero term whose variable has no column (index
  // past the end or a null pointer) is an internal fault, as is an `out`
  // shorter than num_samples.
  void evaluate_columns(std::span<const double* const> columns, std::size_t num_samples,
                        std::span<double> out) const;
  // The same two with values and columns by position: variable i's entry is
  // at positions.find(i), so callers size them by the variables in use. A
  // non-zero term whose variable has no position is an internal fault.
  double evaluate(const IndexPositions& positions, std::span<const double> values) const;
  void evaluate_columns(const IndexPositions& positions, std::span<const double* const> columns,
                        std::size_t num_samples, std::span<double> out) const;
};

// Operations of variables that yield expressions. They live here rather than
// on VarRef because the environment layer, where VarRef is defined, knows
// nothing of expressions. Each checks the variable first; with two variables
// the environments are compared before either variable is checked.
namespace varref {
// c * x, without a constant term for any c (an infinity and NaN included).
// VariableNotExisting.
Result<Expression> mul_f64(const VarRef& x, double c);
// -x. VariableNotExisting.
Result<Expression> neg(const VarRef& x);
// x to the power n under the product rules, at once for any n: 1.0 for n = 0,
// x for a binary variable of either kind, 1.0 or x for a spin variable (n
// even or odd), the term x * ... * x for an integer or real one.
// VariableNotExisting.
Result<Expression> pow(const VarRef& x, std::uint64_t n);
// a * b under the product rules. DifferentEnvironments, then
// VariableNotExisting (a, then b).
Result<Expression> mul(const VarRef& a, const VarRef& b);
// a - b (a variable minus itself leaves a stored 0.0). DifferentEnvironments,
// then VariableNotExisting (a, then b).
Result<Expression> sub(const VarRef& a, const VarRef& b);
// x - e. DifferentEnvironments, then VariableNotExisting.
Result<Expression> sub_expression(const VarRef& x, const Expression& e);
}  // namespace varref

// Every product of a non-zero term of the first part with a non-zero term of
// the second, in that nesting (first part outer), for a caller holding the
// read lock of their environment. Linear times quadratic: list rule with the
// linear variable and [row, column], coefficient quadratic * linear. Linear
// times higher-order: list rule with the linear variable and the list,
// coefficient higher-order * linear. Quadratic times higher-order: list rule
// with the row variable and the list followed by the column, coefficient
// higher-order * quadratic.
std::vector<ProductTerm> linear_quadratic_products(const Environment& env, const Linear& l,
                                                   const Quadratic& q);
std::vector<ProductTerm> linear_higher_order_products(const Environment& env, const Linear& l,
                                                      const HigherOrder& h);
std::vector<ProductTerm> quadratic_higher_order_products(const Environment& env,
                                                         const Quadratic& q,
                                                         const HigherOrder& h);

}  // namespace ov::core
