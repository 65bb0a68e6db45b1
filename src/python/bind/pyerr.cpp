/*
 * Implements PyErr and the text helpers used to word errors. A value stays lazy, a type function
 * and a message, until materialize builds the instance once and keeps it in exc_. restore and
 * into_exception consume the value, and fetch wraps the interpreter's pending exception as an
 * already materialised value. A failure while building an exception becomes the instance itself,
 * so exc_ is never left null afterwards. The text helpers clear their own Python errors and fall
 * back to fixed text.
 */
#include "python/bind/pyerr.hpp"

#include <cstdio>

#include "fault/fault.hpp"
#include "python/bind/boundary_fault.hpp"
#include "python/bind/deferred_release.hpp"

namespace ov::py {
namespace {

PyObject* new_text(const std::string& s) {
  // With "replace", undecodable bytes become replacement characters, so a message with invalid
  // UTF-8 still produces text.
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
}

// The exception the interpreter raised while we built one; never null.
PyObject* take_pending_or_memory_error() {
  PyObject* exc = compat::get_raised_exception();
  if (exc != nullptr) return exc;
  // If nothing was set, a MemoryError is raised so that the caller still gets an instance.
  PyErr_NoMemory();
  return compat::get_raised_exception();
}

}  // namespace

PyErr& PyErr::operator=(PyErr&& o) noexcept {
  if (this != &o) {
    release_ref(std::exchange(exc_, std::exchange(o.exc_, nullptr)));
    type_ = o.type_;
    message_ = std::move(o.message_);
  }
  return *this;
}

PyErr::~PyErr() { release_ref(exc_); }

PyErr PyErr::from_exception(PyRef exc) {
  PyErr err(nullptr, std::string());
  // materialize, restore and passes_through all check exc_ first, so the null type function is
  // never called.
  err.exc_ = exc.release();
  return err;
}

PyErr PyErr::fetch() {
  PyObject* exc = compat::get_raised_exception();
  if (exc == nullptr) {
    return PyErr(exc_SystemError, "attempted to fetch exception but none was set");
  }
  if (is_boundary_fault(exc)) {
    // A fault of ours went through Python code and came back: keep unwinding.
    std::fputs("resuming a native fault that passed through Python code:\n", stderr);
    std::string text = str_of(exc, kOuterFallback);
    // The text is taken first because setting the exception pending hands over its reference;
    // PyErr_PrintEx then prints it with its traceback and clears it.
    compat::set_raised_exception(exc);
    PyErr_PrintEx(0);
    fault(std::move(text));
  }
  return from_exception(PyRef::steal(exc));
}

bool PyErr::passes_through() const {
  if (exc_ != nullptr) return !PyObject_TypeCheck(exc_, reinterpret_cast<PyTypeObject*>(PyExc_Exception));
  PyObject* type = type_ != nullptr ? type_() : nullptr;
  const bool through = type != nullptr && PyExceptionClass_Check(type) &&
                       !PyObject_IsSubclass(type, PyExc_Exception);
  Py_XDECREF(type);
  return through;
}

PyObject* PyErr::materialize() {
  if (exc_ != nullptr) return exc_;
  PyObject* type = type_();
  // If the type function returns null or something that is not an exception class, the resulting
  // TypeError becomes this value's instance.
  if (type == nullptr || !PyExceptionClass_Check(type)) {
    Py_XDECREF(type);
    PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    exc_ = take_pending_or_memory_error();
    return exc_;
  }
  PyObject* msg = new_text(message_);
  PyObject* exc = msg != nullptr ? PyObject_CallOneArg(type, msg) : nullptr;
  Py_XDECREF(msg);
  if (exc != nullptr && !PyExceptionInstance_Check(exc)) {
    // A class whose `__new__` returns something else: what the interpreter
    // raises when it makes an exception from such a class.
    PyErr_Format(PyExc_TypeError, "calling %R should have returned an instance of BaseException, not %s", type,
                 Py_TYPE(exc)->tp_name);
    Py_CLEAR(exc);
  }
  Py_DECREF(type);
  exc_ = exc != nullptr ? exc : take_pending_or_memory_error();
  message_ = std::string();
  return exc_;
}

void PyErr::restore() && {
  if (exc_ != nullptr) {
    // The interpreter takes over the instance, which leaves this value empty.
    compat::set_raised_exception(std::exchange(exc_, nullptr));
    return;
  }
  PyObject* type = type_();
  if (type == nullptr || !PyExceptionClass_Check(type)) {
    Py_XDECREF(type);
    PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    return;
  }
  PyObject* msg = new_text(message_);
  if (msg != nullptr) {
    PyErr_SetObject(type, msg);
    Py_DECREF(msg);
  }
  Py_DECREF(type);
}

PyRef PyErr::into_exception() && {
  materialize();
  return PyRef::steal(std::exchange(exc_, nullptr));
}

bool utf8_of(PyObject* str, std::string_view& out) {
  Py_ssize_t size = 0;
  // The view points into the str's cached UTF-8 buffer, so it is valid only while that str is
  // alive.
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return false;
  }
  out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

std::string str_of(PyObject* obj, std::string_view fallback) {
  std::string out(fallback);
  if (PyObject* s = PyObject_Str(obj)) {
    std::string_view view;
    if (utf8_of(s, view)) out.assign(view);
    Py_DECREF(s);
  } else {
    PyErr_Clear();
  }
  return out;
}

std::string describe(PyObject* exc) {
  std::string text = type_qualname(exc);
  const std::string message = str_of(exc);
  // For example, a ValueError with the message "bad" gives "ValueError: bad", and an empty message
  // gives just "ValueError".
  if (!message.empty()) {
    text += ": ";
    text += message;
  }
  return text;
}

std::string type_qualname(PyObject* obj) {
  PyObject* name = PyType_GetQualName(Py_TYPE(obj));
  std::string out = "<failed to extract type name>";
  std::string_view view;
  if (name != nullptr && PyUnicode_Check(name) && utf8_of(name, view)) out.assign(view);
  // Only a failed lookup leaves an error to clear; a name that is not a str just keeps the fixed
  // text.
  if (name == nullptr) PyErr_Clear();
  Py_XDECREF(name);
  return out;
}

PyErr not_an_instance(PyObject* obj, std::string_view expected) {
  std::string msg;
  // For 3 and "Sequence" this gives "'int' object is not an instance of 'Sequence'", while None
  // gets a shorter wording.
  if (obj == Py_None) {
    msg = "'None' is not an instance of '";
  } else {
    msg = "'";
    msg += type_qualname(obj);
    msg += "' object is not an instance of '";
  }
  msg += expected;
  msg += "'";
  return type_error(std::move(msg));
}

PyErr not_initialized(PyObject* obj) { return type_error("'" + type_qualname(obj) + "' object is not initialized"); }

PyErr chain(PyErr err, PyErr cause) {
  // err is materialised first so that there is an instance to attach the cause to; the cause is
  // consumed in the process.
  PyObject* exc = err.materialize();
  PyException_SetCause(exc, std::move(cause).into_exception().release());
  return err;
}

}  // namespace ov::py
