/*
 * Binds PyVariable: the conversion of Python objects into variable handles, and the constructor,
 * attribute getters, texts, hash and `is_equal` that `kVariableItems` registers. Each member takes
 * a `core::VarRef`. It checks that the index still names a variable, either itself or through a
 * core call that returns a `Result`, and turns a core failure into a Python error. The constructor
 * resolves the target environment (given or active) only after every argument is converted, then
 * adds the variable there. Hashing goes by name alone, while `is_equal` also compares the index
 * and the environment's content.
 */
#include "python/variable/py_variable.hpp"

#include <string>

#include "python/bind/bind.hpp"
#include "python/errors/exceptions.hpp"
#include "python/bounds/py_bounds.hpp"
#include "python/environment/active_environment.hpp"
#include "python/environment/py_environment.hpp"
#include "python/utilities/converters.hpp"
#include "python/utilities/enums.hpp"
#include "text/environment_text.hpp"
#include "util/hash.hpp"

namespace ov::py {
namespace {
// The projection `extract_object` applies to a PyVariable's held handle; returning it unchanged
// makes a conversion yield another handle to the same variable.
core::VarRef same_variable(const core::VarRef& var) { return var; }
}  // namespace

PyResult<core::VarRef> FromPy<core::VarRef>::convert(PyObject* obj) {
  return extract_object<PyVariable, &same_variable>(obj, kVariableConverter);
}

// The same conversion, also recording in `read` the `_v` attribute it read.
PyResult<core::VarRef> FromPy<core::VarRef>::convert(PyObject* obj, std::optional<PyRef>& read) {
  return extract_object<PyVariable, &same_variable>(obj, kVariableConverter, read);
}

// The name is taken by value so the terminator can be appended in place. For example, "x" is
// hashed as the two bytes 'x', 0xFF.
std::uint64_t variable_name_hash(std::string name) {
  name.push_back('\xFF');
  return util::siphash13(0, 0, name.data(), name.size());
}

namespace {

using M = Members<PyVariable>;

// An absent side and an explicit NotGiven side both count as not given, so `lower=...` behaves
// like leaving `lower` out.
bool is_given(const std::optional<core::LazyBound>& side) {
  return side && side->kind != core::LazyBound::Kind::NotGiven;
}

// Every argument is converted before this runs, so no Python code runs while
// the environment is locked.
PyResult<core::VarRef> new_variable(Str name, core::Vtype vtype, std::optional<SharedBounds> bounds,
                                    std::optional<core::SharedEnvironment> env,
                                    std::optional<core::LazyBound> lower,
                                    std::optional<core::LazyBound> upper) {
  // Inverted binaries come only from an existing variable (`inv` or `~`). This check runs before
  // the bounds check, so its error wins when both apply.
  if (vtype == core::Vtype::InvertedBinary) {
    return error_to_pyerr(CoreError(
        ErrorKind::UnsupportedOperation,
        "cannot create an inverted binary variable directly. Use the '.inv` method or the '~' operator."));
  }
  // `bounds` together with a NotGiven `lower` or `upper` passes; only a real side conflicts.
  if (bounds && (is_given(lower) || is_given(upper))) {
    return type_error(
        "`bounds` cannot be combined with `lower` or `upper`; pass either `bounds=` or `lower=`/`upper=`");
  }
  // When neither `bounds` nor any side is given, `lazy` stays empty. With only `lower=0`, it
  // becomes `{0, not_given}`.
  std::optional<core::LazyBounds> lazy;
  if (bounds) {
    lazy = bounds->sides();
  } else if (is_given(lower) || is_given(upper)) {
    lazy = core::LazyBounds{lower.value_or(core::LazyBound::not_given()),
                            upper.value_or(core::LazyBound::not_given())};
  }
  // A failure to find an environment returns before anything is added.
  OV_ASSIGN(auto target, environment_or_active(std::move(env)));
  auto added = target.add_variable(std::string(name.text), vtype, lazy);
  if (!added.ok()) return error_to_pyerr(std::move(added).error());
  return std::move(added).value();
}

// The index can be read from a handle whose variable is gone, so existence is checked first.
Result<std::uint32_t> variable_id(const core::VarRef& var) {
  OV_TRY(var.check());
  return var.index();
}

// There is no separate check: `name()` and `vtype()` return a `Result`, and a gone variable's
// failure passes through.
Result<std::string> variable_name(const core::VarRef& var) { return var.name(); }

Result<core::Vtype> variable_vtype(const core::VarRef& var) { return var.vtype(); }

// Wraps the bounds read at this call in a new PyBounds.
Result<New<PyBounds>> variable_bounds(const core::VarRef& var) {
  OV_ASSIGN(core::Bounds bounds, var.bounds());
  return New<PyBounds>{SharedBounds::of(bounds)};
}

Result<core::SharedEnvironment> variable_environment(const core::VarRef& var) {
  OV_TRY(var.check());
  return var.env();
}

Result<std::string> variable_str(const core::VarRef& var) {
  OV_TRY(var.check());
  return text::variable_str(var);
}

Result<std::string> variable_repr(const core::VarRef& var) {
  OV_TRY(var.check());
  return text::variable_repr(var);
}

// The unsigned hash is cast to a signed value; a hash with its top bit set becomes negative.
Result<std::int64_t> variable_hash(const core::VarRef& var) {
  OV_ASSIGN(std::string name, var.name());
  return static_cast<std::int64_t>(variable_name_hash(std::move(name)));
}

// Equal indices into environments of equal content; no existence check.
bool is_equal(const core::VarRef& self, core::VarRef other) {
  return self.index() == other.index() && self.env().eq(other.env());
}

const Items<PyVariable> kVariableItems{
    M::constructor<"__new__(name, vtype, bounds=None, env=None, lower=..., upper=...)", &new_variable>(),
    M::getter<&variable_id>("id"),
    M::getter<&variable_name>("name"),
    M::getter<&variable_bounds>("bounds"),
    M::getter<&variable_vtype>("vtype"),
    M::getter<&variable_environment>("environment"),
    M::unary<Py_tp_str, &variable_str>(),
    M::unary<Py_tp_repr, &variable_repr>(),
    M::hash<&variable_hash>(),
    M::method<"is_equal(other)", &is_equal>(),
};

}  // namespace
}  // namespace ov::py
