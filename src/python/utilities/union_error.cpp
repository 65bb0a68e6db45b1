#include "python/utilities/union_error.hpp"

#include <string>

namespace ov::py {
namespace {

// "Type: message", continued with ", caused by " and each cause in turn.
std::string chain_text(PyErr& err) {
  PyObject* exc = err.materialize();
  std::string text = describe(exc);
  // Bounded: a cause chain may loop back on itself.
  for (int depth = 0; depth < 64; ++depth) {
    exc = PyException_GetCause(exc);  // new reference or null
    if (exc == nullptr) break;
    text += ", caused by ";
    text += describe(exc);
    Py_DECREF(exc);  // the chain keeps it alive
  }
  return text;
}

}  // namespace

PyErr union_extraction_error(std::string_view kind,
                             std::initializer_list<std::pair<std::string_view, PyErr*>> variants) {
  for (const auto& [name, err] : variants) {
    if (err->passes_through()) return std::move(*err);
  }
  std::string message = "failed to extract enum ";
  message += kind;
  message += " ('";
  bool first = true;
  for (const auto& [name, err] : variants) {
    if (!first) message += " | ";
    first = false;
    message += name;
  }
  message += "')";
  for (const auto& [name, err] : variants) {
    message += "\n- variant ";
    message += name;
    message += " (";
    message += name;
    message += "): TypeError: failed to extract field ";
    message += kind;
    message += "::";
    message += name;
    message += ".0, caused by ";
    message += chain_text(*err);
  }
  return type_error(std::move(message));
}

}  // namespace ov::py
