/*
 * Builds two texts for the call wrappers: a note naming the parameter, added to a conversion
 * error, and a docstring whose first line the interpreter reads as the text signature.
 */
#include "python/bind/call.hpp"

#include <string>

namespace ov::py::detail {

PyErr with_note(PyErr err, std::string_view param) {
  // An error that passes through is returned as it is, with no note and without being
  // materialized.
  if (err.passes_through()) return err;
  PyObject* exc = err.materialize();
  std::string note = "while processing '";
  note += param;
  note += '\'';
  PyObject* done = PyObject_CallMethod(exc, "add_note", "s#", note.data(),
                                       static_cast<Py_ssize_t>(note.size()));
  if (done == nullptr) {
    PyErr_Clear();  // the original error matters more than its note
  } else {
    Py_DECREF(done);
  }
  return err;
}

std::string method_doc(std::string_view op, std::string_view self_marker, std::string_view params,
                       const char* doc) {
  std::string out(op);
  out += '(';
  out += self_marker;
  // The comma appears only when both parts are non-empty: ("m", "$self", "x") gives "m($self, x)",
  // while ("m", "", "x") gives "m(x)".
  if (!self_marker.empty() && !params.empty()) out += ", ";
  out += params;
  out += ")\n--\n\n";
  if (doc != nullptr) out += doc;
  return out;
}

}  // namespace ov::py::detail
