/*
 * Wraps shared solution handles in new PySolution objects and turns objects back into handles,
 * either as a new shared handle through the converter or as the same object after only a type
 * check.
 */
#include "python/solution/py_solution.hpp"

#include "python/utilities/converters.hpp"

namespace ov::py {

PyResult<PyRef> new_py_solution(SharedSolution solution) {
  return new_instance<SharedSolution>(PySolution::type(), std::move(solution));
}

namespace {
SharedSolution same_solution(const SharedSolution& solution) { return solution; }
}  // namespace

PyResult<SharedSolution> extract_solution(PyObject* obj) {
  return extract_object<PySolution, &same_solution>(obj, kSolutionConverter);
}

PyResult<PyObject*> downcast_solution(PyObject* obj) {
  if (!PySolution::check(obj)) return not_an_instance(obj, "PySolution");
  return obj;
}

}  // namespace ov::py
