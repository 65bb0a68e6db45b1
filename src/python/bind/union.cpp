/*
 * Builds the single TypeError raised when no form of a multi-form argument converts: a header
 * naming the kind and every form, then one line per refused form carrying its converter's error
 * and that error's cause chain.
 */
#include "python/bind/union.hpp"

#include <string>

namespace ov::py {
namespace {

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

PyErr union_error(std::string_view kind, std::initializer_list<VariantFailure*> failures) {
  std::string names;
  // Names are joined with " | ", so forms A and B give "A | B".
  for (const VariantFailure* f : failures) {
    if (!names.empty()) names += " | ";
    names += f->name;
  }
  std::string text = "failed to extract enum ";
  text.append(kind).append(" ('").append(names).append("')");
  for (VariantFailure* f : failures) {
    text.append("\n- variant ").append(f->name).append(" (").append(f->name).append("): ");
    text.append("TypeError: failed to extract field ").append(kind).append("::").append(f->name);
    text.append(".0, caused by ").append(chain_text(f->error));
  }
  return type_error(std::move(text));
}

}  // namespace ov::py
