// The operators of PyExpression: arithmetic into new expressions, in-place
// arithmetic on the designated value, comparisons that state constraints,
// the two equality tests and the text.
#include <optional>
#include <string>

#include "python/constraint/py_constraint.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/build_constraint.hpp"
#include "python/expression/expression_ops.hpp"
#include "python/expression/py_expression.hpp"
#include "python/utilities/converters.hpp"
#include "text/expression_text.hpp"

namespace ov::py {
namespace {

using M = Members<PyExpression>;
using SelfRead = Self<const ExprContent>;

// An operand that nothing else can see: changing it in place is the same as
// building the result in a copy, without the copy. Only the interpreter can
// tell a temporary of its own evaluation from an object that a container
// (a NumPy object array, say) holds by a borrowed reference; before it can,
// every result is built in a copy.
bool unique_temporary(const SelfRead& self) {
#if PY_VERSION_HEX >= 0x030E0000
  return PyUnstable_Object_IsUniqueReferencedTemporary(self.obj) && self.value.sole_holder() &&
         PyExpression::borrow_flag(self.obj).load() == 1;
#else
  (void)self;
  return false;
#endif
}

PyResult<PyRef> wrap(Result<core::Expression> made) {
  if (!made.ok()) return error_to_pyerr(std::move(made).error());
  return new_py_expression(ExprContent::of(std::move(made).value()));
}

// `self op o` built in place when self is a temporary, else in a copy.
template <Status (*InPlace)(core::Expression&, const OpsOther&),
          Result<core::Expression> (*Copying)(const ExprContent&, const OpsOther&)>
PyResult<PyRef> binary(SelfRead self, OpsOther o) {
  if (unique_temporary(self)) {
    Status done = self.value.write([&](core::Expression& e) { return InPlace(e, o); });
    if (!done.ok()) return error_to_pyerr(std::move(done).error());
    return PyRef::borrow(self.obj);
  }
  return wrap(Copying(self.value, o));
}

Status rsub_in_place(core::Expression& e, const OpsOther& o) {
  e = std::move(e).neg();
  return add_operand(e, o);
}

PyResult<PyRef> power(ExprContent& self, std::int64_t n, PyObject* modulo) {
  if (modulo != Py_None) {
    auto m = FromPy<std::int64_t>::convert(modulo);
    if (!m) return not_implemented();
    return modulo_not_supported();
  }
  OV_ASSIGN(auto count, check_non_negative(n));
  core::Expression result = self.clone();
  Status done = power_in_place(result, count);
  if (!done.ok()) return error_to_pyerr(std::move(done).error());
  return new_py_expression(ExprContent::of(std::move(result)));
}

core::Expression negate(const ExprContent& self) { return expr_content_neg(self); }

// ---- in place ----

// The operand of an in-place operator. The target is held exclusively, so
// the target itself (or an object whose `_expr` is the target) does not
// convert; it is read as its own value, which the operation copies before it
// locks the target for writing.
PyResult<std::optional<OpsOther>> inplace_operand(PyObject* self, PyObject* other) {
  using Out = std::optional<OpsOther>;
  ConverterReads reads;
  auto operand = FromPy<OpsOther>::convert(other, reads);
  if (operand) return Out(std::move(*operand));
  if (operand.error().passes_through()) return std::move(operand).error();
  bool is_self = other == self;
  if (!is_self) {
    OV_ASSIGN(PyObject* attr, converter_attribute_once(other, kExpressionConverter, reads.expr));
    is_self = attr == self;
  }
  if (!is_self) return Out();
  return Out(OpsOther{PyExpression::payload(self)});
}

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(PyObject* self) : flag_(PyExpression::borrow_flag(self)), held_(flag_.try_exclusive()) {}
  ~ExclusiveBorrow() {
    if (held_) flag_.release_exclusive();
  }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  bool held() const { return held_; }

 private:
  BorrowFlag& flag_;
  bool held_;
};

template <Status (*Op)(const ExprContent&, const OpsOther&)>
PyResult<PyRef> inplace(PyObject* self, PyObject* other) {
  ExclusiveBorrow borrow(self);
  if (!borrow.held()) return runtime_error(kAlreadyBorrowed);
  OV_ASSIGN(auto operand, inplace_operand(self, other));
  if (!operand) return not_implemented();
  Status done = Op(PyExpression::payload(self), *operand);
  if (!done.ok()) return error_to_pyerr(std::move(done).error());
  return PyRef::borrow(self);
}

PyResult<PyRef> inplace_power(PyObject* self, PyObject* exponent, PyObject* modulo) {
  ExclusiveBorrow borrow(self);
  if (!borrow.held()) return runtime_error(kAlreadyBorrowed);
  auto n = FromPy<std::int64_t>::convert(exponent);
  if (!n) return n.error().passes_through() ? std::move(n).error() : PyResult<PyRef>(not_implemented());
  if (modulo != Py_None) {
    if (!FromPy<std::int64_t>::convert(modulo)) return not_implemented();
    return modulo_not_supported();
  }
  OV_ASSIGN(auto count, check_non_negative(*n));
  Status done = expr_content_pow_assign(PyExpression::payload(self), count);
  if (!done.ok()) return error_to_pyerr(std::move(done).error());
  return PyRef::borrow(self);
}

// ---- comparisons, equality, text ----

PyResult<PyRef> compare(PyObject* self, PyObject* other, int op) {
  return compare_into_constraint<PyExpression>(self, other, op,
                                               [](int, const OtherOrTuple&) { return std::optional<PyErr>(); });
}

// Reads both designated expressions, each value locked once.
template <class F>
auto read_both(const ExprContent& a, const ExprContent& b, F&& f) {
  if (a.same_value(b)) return a.read([&](const core::Expression& e) { return f(e, e); });
  return a.read([&](const core::Expression& ea) {
    return b.read([&](const core::Expression& eb) { return f(ea, eb); });
  });
}

bool is_equal(const ExprContent& self, ExprContent other) {
  return read_both(self, other, [](const core::Expression& a, const core::Expression& b) { return a.eq(b); });
}

Result<bool> equal_contents(const ExprContent& self, ExprContent other) {
  return read_both(self, other,
                   [](const core::Expression& a, const core::Expression& b) { return a.matches_by_name(b); });
}

std::string expression_text(const ExprContent& self) {
  return self.read([](const core::Expression& e) { return text::render_expression(e); });
}

const Items<PyExpression> kOperatorItems{
    M::binary<Py_nb_add, &binary<&add_operand, &expr_content_add>, &binary<&add_operand, &expr_content_add>>(),
    M::binary<Py_nb_subtract, &binary<&sub_operand, &expr_content_sub>,
              &binary<&rsub_in_place, &expr_content_rsub>>(),
    M::binary<Py_nb_multiply, &binary<&mul_operand, &expr_content_mul>,
              &binary<&mul_operand, &expr_content_mul>>(),
    M::power<&power>(),
    M::unary<Py_nb_negative, &negate>(),
    M::inplace<Py_nb_inplace_add, &inplace<&expr_content_add_assign>>(),
    M::inplace<Py_nb_inplace_subtract, &inplace<&expr_content_sub_assign>>(),
    M::inplace<Py_nb_inplace_multiply, &inplace<&expr_content_mul_assign>>(),
    M::inplace_power<&inplace_power>(),
    M::richcompare<&compare>(),
    M::method<"is_equal(other)", &is_equal>(),
    M::method<"equal_contents(other)", &equal_contents>(),
    M::unary<Py_tp_str, &expression_text>(),
};

}  // namespace
}  // namespace ov::py
