// PySolution: one shared core Solution behind its reader-writer lock.
//
// Promises:
//  - Several objects may hold the one solution (result and sample views,
//    capsules); a change made through any of them is seen by all. Every
//    reader takes the read lock for its own work only, every change the
//    write lock, and no Python code runs while either is held.
//  - Solutions reaching Python code from the module (constructors, model
//    evaluation, decoding) are objects of the PySolution class itself; only
//    `PySolution(...)` makes an object of a subclass it is called on.
//  - A solution argument shares the solution, it never copies it.
#pragma once

#include <utility>

#include "core/solution.hpp"
#include "python/bind/bind.hpp"
#include "python/utilities/shared_value.hpp"

namespace ov::py {

using SharedSolution = Shared<core::Solution>;

struct PySolution : Class<PySolution, SharedSolution> {
  static constexpr ClassInfo info{
      .name = "PySolution",
      .doc = "PySolution(samples, counts, raw_energies, obj_values, feasible, constraints, variables_bounds, "
             "timing, sense, env, vtypes, tol)\n--\n\n",
      .subclassable = true,
      .registered = true};
};

// A new object of the PySolution class itself holding the handle (no copy);
// the allocation's error otherwise, the handle then released.
PyResult<PyRef> new_py_solution(SharedSolution solution);
// The same for a solution that nothing shares yet.
inline PyResult<PyRef> new_py_solution(core::Solution solution) {
  return new_py_solution(SharedSolution(std::move(solution)));
}

// A new handle to the solution of a PySolution (or subclass instance) that
// admits a shared borrow, else of the one in the object's `_s` attribute
// (one level only); TypeError "Expected (Py)Solution" otherwise.
PyResult<SharedSolution> extract_solution(PyObject* obj);

template <>
struct FromPy<SharedSolution> {
  static PyResult<SharedSolution> convert(PyObject* obj) { return extract_solution(obj); }
};

// An instance of PySolution or a subclass, else the type mismatch naming
// "PySolution" (no `_s` lookup).
PyResult<PyObject*> downcast_solution(PyObject* obj);

}  // namespace ov::py
