#include "python/pipeline/hook_stack.hpp"

#include "util/stack_room.hpp"

namespace ov::py {

namespace {

// RecursionError, under a type function of its own by which the refusal is
// told from a RecursionError that Python code raised.
PyObject* refused_for_stack() { return Py_NewRef(PyExc_RecursionError); }

}  // namespace

std::optional<PyErr> hook_stack_refusal() {
  if (util::stack_has_room()) return std::nullopt;
  return PyErr(&refused_for_stack, "maximum recursion depth exceeded while calling a pass hook");
}

bool is_hook_stack_refusal(const PyErr& err) { return err.is_lazy() && err.lazy_type() == &refused_for_stack; }

}  // namespace ov::py
