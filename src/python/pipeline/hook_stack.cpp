#include "python/pipeline/hook_stack.hpp"

#include "util/stack_room.hpp"

namespace ov::py {

bool stack_room_for_hook() {
  if (util::stack_has_room()) return true;
  PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while calling a pass hook");
  return false;
}

}  // namespace ov::py
