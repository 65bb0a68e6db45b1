#include "python/pipeline/hook_stack.hpp"

#include "pipeline/errors.hpp"
#include "python/errors/exceptions.hpp"
#include "util/stack_room.hpp"

namespace ov::py {

namespace {

// PyTransformError, under a type function of its own by which the refusal is
// told from a PyTransformError that Python code raised.
PyObject* refused_for_stack() { return exc_of<Exc::PyTransformError>(); }

std::optional<PyErr> refusal_unless(bool room) {
  if (room) return std::nullopt;
  using pipeline::TranspilerError;
  CoreError refused =
      pipeline::transpiler_error_into_core_error(TranspilerError::stack_exhausted(TranspilerError::kCallPythonCode));
  return PyErr(&refused_for_stack, refused.display());
}

}  // namespace

std::optional<PyErr> hook_stack_refusal() { return refusal_unless(util::stack_has_room()); }

std::optional<PyErr> answer_stack_refusal() { return refusal_unless(util::stack_has_room_to_answer()); }

bool is_hook_stack_refusal(const PyErr& err) { return err.is_lazy() && err.lazy_type() == &refused_for_stack; }

}  // namespace ov::py
