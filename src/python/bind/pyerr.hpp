// Python error values: what an operation returns instead of its result when it
// fails. A value is lazy (the exception type and the message; no Python object
// exists until it is raised) or materialised (an exception instance). A lazy
// message holds at most kMaxMessageBytes bytes (capped_message).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "error/result.hpp"
#include "fault/fault.hpp"
#include "python/bind/ref.hpp"

namespace ov::py {

// Returns a new reference to the type to raise (normally an exception class).
using ExcTypeFn = PyObject* (*)();

class PyErr {
 public:
  PyErr(ExcTypeFn type, std::string message) : type_(type), message_(capped_message(std::move(message))) {}
  // Wraps an exception instance (the reference is taken over).
  static PyErr from_exception(PyRef exc);
  // Takes the interpreter's pending exception. With none pending this is
  // SystemError "attempted to fetch exception but none was set". A boundary
  // fault coming back from Python code is not returned: it resumes unwinding.
  static PyErr fetch();

  PyErr(PyErr&& o) noexcept
      : type_(o.type_), message_(std::move(o.message_)), exc_(std::exchange(o.exc_, nullptr)) {}
  PyErr& operator=(PyErr&& o) noexcept;
  PyErr(const PyErr&) = delete;
  PyErr& operator=(const PyErr&) = delete;
  ~PyErr();

  bool is_lazy() const { return exc_ == nullptr; }
  // An exception that is no `Exception` (KeyboardInterrupt, SystemExit,
  // GeneratorExit) raised by Python code we called: it leaves the call as it
  // was raised, never wrapped in, replaced by or dropped for an error of ours,
  // so that `except Exception` cannot swallow a Ctrl-C.
  bool passes_through() const;
  ExcTypeFn lazy_type() const { return type_; }
  const std::string& lazy_message() const { return message_; }

  // Builds the instance if still lazy; returns it (borrowed, never null, an
  // instance of BaseException). Calling the class may fail, or return no
  // exception (TypeError, as the interpreter raises then): that error is the
  // instance.
  PyObject* materialize();
  // Hands the error to the interpreter as its pending exception.
  void restore() &&;
  // Materialises and hands the instance over.
  PyRef into_exception() &&;

 private:
  ExcTypeFn type_ = nullptr;
  std::string message_;
  PyObject* exc_ = nullptr;
};

// Value or Python error. Taking the side it does not hold is a fault, as for
// every result.
template <class T>
using PyResult = BasicResult<T, PyErr>;

// Success without a value, or a Python error (Unit is the core's).
using PyStatus = PyResult<Unit>;

// Builtin exception classes as lazy-error targets.
#define OV_PY_BUILTIN_EXC(Name) \
  inline PyObject* exc_##Name() { return Py_NewRef(PyExc_##Name); }
OV_PY_BUILTIN_EXC(TypeError)
OV_PY_BUILTIN_EXC(ValueError)
OV_PY_BUILTIN_EXC(RuntimeError)
OV_PY_BUILTIN_EXC(AttributeError)
OV_PY_BUILTIN_EXC(NotImplementedError)
OV_PY_BUILTIN_EXC(SystemError)
OV_PY_BUILTIN_EXC(IndexError)
OV_PY_BUILTIN_EXC(KeyError)
OV_PY_BUILTIN_EXC(ImportError)
OV_PY_BUILTIN_EXC(OverflowError)
OV_PY_BUILTIN_EXC(OSError)
OV_PY_BUILTIN_EXC(StopIteration)
#undef OV_PY_BUILTIN_EXC

inline PyErr type_error(std::string msg) { return {exc_TypeError, std::move(msg)}; }
inline PyErr runtime_error(std::string msg) { return {exc_RuntimeError, std::move(msg)}; }
inline PyErr value_error(std::string msg) { return {exc_ValueError, std::move(msg)}; }

// The qualified name of obj's type, or "<failed to extract type name>".
std::string type_qualname(PyObject* obj);

// TypeError "'{}' object is not an instance of '{}'" (or "'None' is not an
// instance of '{}'" for None).
PyErr not_an_instance(PyObject* obj, std::string_view expected);

// TypeError "'{}' object is not initialized", for an instance of one of the
// module's classes whose payload was never built.
PyErr not_initialized(PyObject* obj);

// Materialises both and sets `cause` as the `__cause__` of `err`.
PyErr chain(PyErr err, PyErr cause);

// UTF-8 text of a str (the pending error is cleared when it has none).
bool utf8_of(PyObject* str, std::string_view& out);

// str() of an object as UTF-8; `fallback` when it has none.
std::string str_of(PyObject* obj, std::string_view fallback = {});

// "Type: message" of an exception (just "Type" for an empty message).
std::string describe(PyObject* exc);

}  // namespace ov::py
