// Argument and result conversion between Python objects and C++ values.
//
// FromPy<T>::convert(obj) -> PyResult<T> turns one argument into T; the call
// wrapper adds the note "while processing '{}'" to its error. ToPy<T>::convert
// turns a result into a new reference (null with the error pending on
// failure). Classes of the module add their own specialisations.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "python/bind/pyerr.hpp"

namespace ov::py {

// The primary template is left undefined, so converting a type with no specialisation does not
// compile. The second parameter lets enable_if partial specialisations, such as the integral one
// below, take part.
template <class T, class = void>
struct FromPy;

// The same scheme, for results.
template <class T, class = void>
struct ToPy;

// Objects that must be of one fixed Python type (a subclass passes).
struct Str {
  PyObject* obj;
  // Points into the string's UTF-8 buffer, held by the str object and valid while it lives; the
  // wrapper holds no reference of its own.
  std::string_view text;
};
struct Bytes {
  PyObject* obj;
  // Points straight into the bytes object's buffer.
  std::string_view data;
};
struct List {
  PyObject* obj;
};
struct Tuple {
  PyObject* obj;
};
struct Dict {
  PyObject* obj;
};
struct Module {
  PyObject* obj;
};

// The collected extra positional (a tuple) and keyword (a dict) arguments of
// a "*args" / "**kwargs" signature.
struct VarArgs {
  // The tuple as the wrapper received it; convert passes it on with no check.
  PyObject* tuple;
};
struct VarKwargs {
  PyObject* dict;
};

template <>
struct FromPy<VarArgs> {
  static PyResult<VarArgs> convert(PyObject* obj) { return VarArgs{obj}; }
};

template <>
struct FromPy<VarKwargs> {
  static PyResult<VarKwargs> convert(PyObject* obj) { return VarKwargs{obj}; }
};

template <>
struct FromPy<PyObject*> {
  // The argument as received, with no type check.
  static PyResult<PyObject*> convert(PyObject* obj) { return obj; }
};

template <>
struct FromPy<PyRef> {
  static PyResult<PyRef> convert(PyObject* obj) { return PyRef::borrow(obj); }
};

// NumPy's boolean scalar (`numpy.bool_`, `numpy.bool` from NumPy 2), told by
// its type's module and name so that NumPy need not be imported.
inline bool is_numpy_bool(PyObject* obj) {
  // Compares tp_name exactly, so a subclass of the NumPy type, which has another name, is refused.
  const char* name = Py_TYPE(obj)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// Exactly True or False, or NumPy's boolean scalar by its truth value; never
// an int (TypeError naming "bool").
template <>
struct FromPy<bool> {
  static PyResult<bool> convert(PyObject* obj) {
    // The two singletons are the only bool objects, so identity with Py_True gives the value. The
    // ints 1 and 0 fail the check and are refused.
    if (PyBool_Check(obj)) return obj == Py_True;
    if (!is_numpy_bool(obj)) return not_an_instance(obj, "bool");
    // The truth test can fail and return -1, which becomes the pending error.
    const int truth = PyObject_IsTrue(obj);
    if (truth < 0) return PyErr::fetch();
    return truth == 1;
  }
};

template <>
struct FromPy<double> {
  static PyResult<double> convert(PyObject* obj) {
    // An exact float is read directly. Anything else goes through PyFloat_AsDouble, which also
    // accepts objects offering __float__ or __index__, so the int 3 gives 3.0.
    if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
    const double v = PyFloat_AsDouble(obj);
    // -1.0 is a valid value, so only a pending error marks a failure.
    if (v == -1.0 && PyErr_Occurred()) return PyErr::fetch();
    return v;
  }
};

template <class T>
struct FromPy<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static PyResult<T> convert(PyObject* obj) {
    if constexpr (std::is_signed_v<T>) {
      // Reads through a long long and then narrows. For int8_t, 300 passes this call but exceeds
      // 127 and gives OverflowError.
      const long long v = PyLong_AsLongLong(obj);
      if (v == -1 && PyErr_Occurred()) return PyErr::fetch();
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
        return PyErr(exc_OverflowError, "out of range integral type conversion attempted");
      }
      return static_cast<T>(v);
    } else {
      // PyLong_AsUnsignedLongLong accepts only int objects, so __index__ is applied first. A
      // negative value raises OverflowError inside that call.
      PyObject* index = PyNumber_Index(obj);
      if (index == nullptr) return PyErr::fetch();
      const unsigned long long v = PyLong_AsUnsignedLongLong(index);
      Py_DECREF(index);
      // All bits set is also a valid result, so only a pending error marks a failure.
      if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return PyErr::fetch();
      // For uint16_t, 70000 passes the read but exceeds 65535.
      if (v > std::numeric_limits<T>::max()) {
        return PyErr(exc_OverflowError, "out of range integral type conversion attempted");
      }
      return static_cast<T>(v);
    }
  }
};

template <>
struct FromPy<Str> {
  static PyResult<Str> convert(PyObject* obj) {
    // A subclass of str passes. A string that cannot be encoded, such as one with a lone
    // surrogate, fails in the UTF-8 call.
    if (!PyUnicode_Check(obj)) return not_an_instance(obj, "str");
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
    if (data == nullptr) return PyErr::fetch();
    return Str{obj, std::string_view(data, static_cast<std::size_t>(size))};
  }
};

template <>
struct FromPy<std::string_view> {
  static PyResult<std::string_view> convert(PyObject* obj) {
    // The view borrows the argument's buffer, so it must not outlive the argument.
    OV_ASSIGN(auto s, FromPy<Str>::convert(obj));
    return s.text;
  }
};

template <>
struct FromPy<std::string> {
  static PyResult<std::string> convert(PyObject* obj) {
    OV_ASSIGN(auto s, FromPy<Str>::convert(obj));
    // Copies the text, so the value no longer depends on the argument.
    return std::string(s.text);
  }
};

template <>
struct FromPy<Bytes> {
  static PyResult<Bytes> convert(PyObject* obj) {
    // Only bytes and its subclasses pass; bytearray and memoryview are refused.
    if (!PyBytes_Check(obj)) return not_an_instance(obj, "bytes");
    return Bytes{obj, std::string_view(PyBytes_AS_STRING(obj),
                                       static_cast<std::size_t>(PyBytes_GET_SIZE(obj)))};
  }
};

// Generates a FromPy for a wrapper that holds only the object, after a type check that admits
// subclasses.
#define OV_PY_TYPED_FROM(Wrapper, check, expected)                   \
  template <>                                                        \
  struct FromPy<Wrapper> {                                           \
    static PyResult<Wrapper> convert(PyObject* obj) {                \
      if (!check(obj)) return not_an_instance(obj, expected);        \
      return Wrapper{obj};                                           \
    }                                                                \
  };
OV_PY_TYPED_FROM(List, PyList_Check, "list")
OV_PY_TYPED_FROM(Tuple, PyTuple_Check, "tuple")
OV_PY_TYPED_FROM(Dict, PyDict_Check, "dict")
OV_PY_TYPED_FROM(Module, PyModule_Check, "module")
#undef OV_PY_TYPED_FROM

// ---- results ----

template <>
struct ToPy<PyRef> {
  // Hands the reference over to the interpreter.
  static PyObject* convert(PyRef&& r) { return r.release(); }
};

template <>
struct ToPy<Unit> {
  static PyObject* convert(Unit) { return Py_NewRef(Py_None); }
};

template <>
struct ToPy<bool> {
  static PyObject* convert(bool b) { return Py_NewRef(b ? Py_True : Py_False); }
};

template <class T>
struct ToPy<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static PyObject* convert(T v) {
    if constexpr (std::is_signed_v<T>) {
      // Widening to long long cannot lose a value of a narrower signed type.
      return PyLong_FromLongLong(static_cast<long long>(v));
    } else {
      return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(v));
    }
  }
};

template <>
struct ToPy<double> {
  static PyObject* convert(double v) { return PyFloat_FromDouble(v); }
};

template <>
struct ToPy<std::string_view> {
  static PyObject* convert(std::string_view s) {
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  }
};

template <>
struct ToPy<std::string> {
  static PyObject* convert(const std::string& s) { return ToPy<std::string_view>::convert(s); }
};

template <>
struct ToPy<const char*> {
  // Decodes the text as UTF-8; invalid bytes give null with the error pending.
  static PyObject* convert(const char* s) { return PyUnicode_FromString(s); }
};

template <class T>
struct ToPy<std::optional<T>> {
  static PyObject* convert(std::optional<T>&& v) {
    // An empty optional becomes None.
    if (!v) return Py_NewRef(Py_None);
    return ToPy<T>::convert(std::move(*v));
  }
};

template <class T>
struct ToPy<std::vector<T>> {
  static PyObject* convert(std::vector<T>&& items) {
    // The list is made at full length and then filled, and PyList_SET_ITEM takes over each item's
    // reference. If an item fails, dropping the list releases the items set so far, while the
    // still-null slots are skipped.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
      PyObject* item = ToPy<T>::convert(std::move(items[i]));
      if (item == nullptr) {
        Py_DECREF(list);
        return nullptr;
      }
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
  }
};

// NotImplemented as a PyRef result, for an operation that declines an operand.
inline PyRef not_implemented() { return PyRef::borrow(Py_NotImplemented); }

}  // namespace ov::py
