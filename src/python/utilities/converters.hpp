// Argument converters for objects of the module's classes: the instance
// itself, or the instance held by the object's private attribute (`_env`,
// `_v`, ...), which lets pure-Python wrappers stand in for native objects.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "python/bind/bind.hpp"

namespace ov::py {

// What the converter of one class looks for and says.
struct ObjectConverter {
  const char* attribute;         // looked up once, never recursively
  const char* message;           // the TypeError text of every refusal
  OnceCell<PyObject*>* name;     // the attribute's interned name, made on first use
};

namespace detail {
inline constinit OnceCell<PyObject*> env_name, var_name, bounds_name, expr_name, constraint_name,
    collection_name, model_name, specs_name, solution_name;
}  // namespace detail

inline constexpr ObjectConverter kEnvironmentConverter{"_env", "Expected (Py)Environment", &detail::env_name};
inline constexpr ObjectConverter kVariableConverter{"_v", "Expected (Py)Variable", &detail::var_name};
inline constexpr ObjectConverter kBoundsConverter{"_b", "Expected (Py)Bounds", &detail::bounds_name};
inline constexpr ObjectConverter kExpressionConverter{"_expr", "Expected (Py)Expression", &detail::expr_name};
inline constexpr ObjectConverter kConstraintConverter{"_c", "Expected (Py)Constraint", &detail::constraint_name};
inline constexpr ObjectConverter kConstraintCollectionConverter{"_cc", "Expected (Py)ConstraintCollection",
                                                               &detail::collection_name};
inline constexpr ObjectConverter kModelConverter{"_m", "Expected (Py)Model", &detail::model_name};
inline constexpr ObjectConverter kModelSpecsConverter{"_sp", "Expected (Py)ModelSpecs", &detail::specs_name};
inline constexpr ObjectConverter kSolutionConverter{"_s", "Expected (Py)Solution", &detail::solution_name};

// The interned name of the converter's attribute.
inline PyObject* attribute_name(const ObjectConverter& converter) {
  return interned(*converter.name, converter.attribute);
}

// The converter's attribute of obj (a new reference), or null when it is
// missing or its lookup fails (the failure is discarded, unless it passes
// through: then it is the error).
inline PyResult<PyRef> converter_attribute(PyObject* obj, const ObjectConverter& converter) {
  PyObject* held = nullptr;
  if (compat::get_optional_attr(obj, attribute_name(converter), &held) < 0) {
    if (PyErr err = PyErr::fetch(); err.passes_through()) return err;
  }
  return PyRef::steal(held);
}

// converter_attribute read at most once: `read` keeps what the first read
// found (a null reference when missing), which later reads give again. A
// failure that passes through is the error, and leaves `read` unread.
inline PyResult<PyObject*> converter_attribute_once(PyObject* obj, const ObjectConverter& converter,
                                                    std::optional<PyRef>& read) {
  if (!read) {
    OV_ASSIGN(auto held, converter_attribute(obj, converter));
    read.emplace(std::move(held));
  }
  return read->get();
}

namespace detail {

// What `take` gives for an instance of Cls under a shared borrow; empty when
// obj is not an instance or is exclusively borrowed.
template <class Cls, auto Take>
auto take_instance(PyObject* obj) {
  using Out = std::decay_t<decltype(Take(std::declval<const typename Cls::payload_type&>()))>;
  std::optional<Out> out;
  if (!Cls::check(obj)) return out;
  BorrowFlag& flag = Cls::borrow_flag(obj);
  if (!flag.try_shared()) return out;
  struct Release {
    BorrowFlag& flag;
    ~Release() { flag.release_shared(); }
  } release{flag};
  out.emplace(Take(static_cast<const typename Cls::payload_type&>(Cls::payload(obj))));
  return out;
}

}  // namespace detail

// The converter rule for class Cls: `Take` maps the payload to what the
// operation receives (a new handle, or a copy). The attribute is read through
// `read` (converter_attribute_once).
template <class Cls, auto Take>
auto extract_object(PyObject* obj, const ObjectConverter& converter, std::optional<PyRef>& read)
    -> PyResult<typename decltype(detail::take_instance<Cls, Take>(obj))::value_type> {
  if (auto direct = detail::take_instance<Cls, Take>(obj)) return std::move(*direct);
  // Any lookup failure means "not one of ours".
  OV_ASSIGN(PyObject* held, converter_attribute_once(obj, converter, read));
  if (held == nullptr) return type_error(converter.message);
  if (auto via_attr = detail::take_instance<Cls, Take>(held)) return std::move(*via_attr);
  return type_error(converter.message);
}

template <class Cls, auto Take>
auto extract_object(PyObject* obj, const ObjectConverter& converter) {
  std::optional<PyRef> read;
  return extract_object<Cls, Take>(obj, converter, read);
}

// None (or nothing) gives no value; anything else goes through FromPy<T>, and
// its failure carries the note naming `param`.
template <class T>
PyResult<std::optional<T>> extract_optional(PyObject* obj, std::string_view param) {
  if (obj == nullptr || obj == Py_None) return std::optional<T>();
  auto value = FromPy<T>::convert(obj);
  if (!value) return detail::with_note(std::move(value).error(), param);
  return std::optional<T>(std::move(*value));
}

}  // namespace ov::py
