// The statistics of a solution; the arithmetic is the core's, done under the
// read lock. `best` hands out live views of the solution itself.
#include <optional>
#include <string>
#include <vector>

#include "core/solution_statistics.hpp"
#include "python/solution/views.hpp"
#include "python/utilities/enums.hpp"

namespace ov::py {
namespace {

using M = Members<PySolution>;

// Each statistic runs one core computation inside read(), so it sees one consistent state of the
// solution; the core's error, if any, is this method's result.
Result<double> expectation_value(const SharedSolution& self, core::ValueSource source) {
  return self.read([&](const core::Solution& s) { return core::expectation_value(s, source); });
}

Result<double> temperature_weighted(const SharedSolution& self, double beta, core::ValueSource source) {
  return self.read([&](const core::Solution& s) { return core::temperature_weighted(s, beta, source); });
}

Result<double> cvar(const SharedSolution& self, double alpha, core::ValueSource source) {
  return self.read([&](const core::Solution& s) { return core::cvar(s, alpha, source); });
}

Result<double> feasibility_ratio(const SharedSolution& self) {
  return self.read([](const core::Solution& s) { return core::feasibility_ratio(s); });
}

Result<std::string> highest_constraint_violation(const SharedSolution& self) {
  return self.read([](const core::Solution& s) { return core::highest_constraint_violation(s); });
}

PyResult<PyRef> best(const SharedSolution& self) {
  // The best rows are found under the lock and the views built only after it is released; the
  // result is None when the core returns no row list.
  const std::optional<std::vector<std::size_t>> rows =
      self.read([](const core::Solution& s) { return core::best_samples(s); });
  if (!rows) return PyRef::borrow(Py_None);
  // Each view holds a row number, not a copy, so later edits can leave it reading another sample
  // or past the end.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(rows->size())));
  if (!list) return PyErr::fetch();
  for (std::size_t i = 0; i < rows->size(); ++i) {
    // A failed view returns its error, and the list is released with the views already stored;
    // CPython tolerates the slots still empty.
    OV_ASSIGN(auto view, new_py_result_view(self, (*rows)[i]));
    // PyList_SET_ITEM takes over the reference that release() gives up.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), view.release());
  }
  return list;
}

const Items<PySolution> kStatisticsItems{
    M::method<"expectation_value(value_toggle)", &expectation_value>(),
    M::method<"temperature_weighted(beta, value_toggle)", &temperature_weighted>(),
    M::method<"cvar(alpha, value_toggle)", &cvar>(),
    M::method<"feasibility_ratio()", &feasibility_ratio>(),
    M::method<"highest_constraint_violation()", &highest_constraint_violation>(),
    M::method<"best()", &best>(),
};

}  // namespace
}  // namespace ov::py
