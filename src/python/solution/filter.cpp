// New solutions derived from one: merged duplicates, and the samples a
// callable or the feasibility keeps. The solution called on never changes.
//
// `filter` copies the solution once under the read lock and releases it
// before any Python code runs: every call of the callable gets a view of
// that copy (which nothing writes, so each call sees the solution as it was
// when filter began), and the copy is then filtered by the answers. A write
// through another holder of the solution while the callable runs thus never
// waits on a lock held by this thread.
#include <utility>
#include <vector>

#include "python/bind/convert.hpp"
#include "python/solution/views.hpp"
#include "python/utilities/predicate.hpp"

namespace ov::py {
namespace {

using M = Members<PySolution>;

core::Solution copy_of(const SharedSolution& self) {
  return self.read([](const core::Solution& s) { return s; });
}

// Lists shorter than the samples (left by the array setters) are merged
// over the entries they hold.
PyResult<PyRef> aggregate(const SharedSolution& self) {
  core::Solution copy = copy_of(self);
  copy.aggregate();
  return new_py_solution(std::move(copy));
}

PyResult<PyRef> filter(const SharedSolution& self, PyObject* f) {
  if (PyCallable_Check(f) == 0) return type_error("The parameter 'f' must be a callable");
  const SharedSolution snapshot(copy_of(self));
  const std::size_t n = snapshot.read([](const core::Solution& s) { return s.num_samples(); });
  core::FlagList mask(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    OV_ASSIGN(auto view, new_py_result_view(snapshot, i));
    PyObject* args[] = {view.get()};
    PyRef answer = PyRef::steal(PyObject_Vectorcall(f, args, 1, nullptr));
    if (!answer) return computation_error(PyErr::fetch());
    auto keep = FromPy<bool>::convert(answer.get());
    if (!keep) return computation_error(std::move(keep).error());
    mask[i] = *keep ? 1 : 0;
  }
  Result<core::Solution> kept = snapshot.read([&](const core::Solution& s) { return s.filter(mask); });
  if (!kept.ok()) return error_to_pyerr(std::move(kept).error());
  return new_py_solution(std::move(kept).value());
}

PyResult<PyRef> filter_feasible(const SharedSolution& self) {
  Result<core::Solution> kept = self.read([](const core::Solution& s) -> Result<core::Solution> {
    if (!s.feasible) {
      return CoreError(ErrorKind::Computation, "no feasible information on solution, evaluate first.");
    }
    return s.filter(*s.feasible);
  });
  if (!kept.ok()) return error_to_pyerr(std::move(kept).error());
  return new_py_solution(std::move(kept).value());
}

const Items<PySolution> kFilterItems{
    M::method<"aggregate()", &aggregate>(),
    M::method<"filter(f)", &filter>(),
    M::method<"filter_feasible()", &filter_feasible>(),
};

}  // namespace
}  // namespace ov::py
