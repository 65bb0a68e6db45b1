// Result views and the result iterator: one sample with its count, energies,
// feasibility and flags, read afresh at every call.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/solution_rows.hpp"
#include "python/solution/views.hpp"

namespace ov::py {

// The guard holds the shared borrow until the payload (handle and row) has been copied for the
// return. If the view is mutably borrowed at that moment, the result is a RuntimeError and nothing
// is copied.
PyResult<SolutionRow> FromPy<SolutionRow>::convert(PyObject* obj) {
  if (!PySampleView::check(obj)) return not_an_instance(obj, "PySampleView");
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(PySampleView::borrow_flag(obj), guard)) {
    return runtime_error(kAlreadyMutablyBorrowed);
  }
  return PySampleView::payload(obj);
}

namespace {

using R = Members<PyResultView>;
using I = Members<PyResultIterator>;

// entry_at checks the row against the counts list, so a row that edits left past its end becomes
// an error rather than a read.
Result<std::uint64_t> counts(const SolutionRow& v) {
  return v.solution.read([&](const core::Solution& s) { return core::entry_at(s.counts, v.row); });
}

// None when the solution holds no such list.
template <class T, class Out = T>
Result<std::optional<Out>> optional_entry(const std::optional<std::vector<T>>& list, std::uint64_t row) {
  // An absent list gives None, while a present list too short for the row gives entry_at's error.
  // Out lets a stored byte come back as a bool: 0 as False, any other value as True.
  if (!list) return std::optional<Out>();
  OV_ASSIGN(const T value, core::entry_at(*list, row));
  return std::optional<Out>(static_cast<Out>(value));
}

Result<std::optional<double>> obj_value(const SolutionRow& v) {
  return v.solution.read([&](const core::Solution& s) { return optional_entry(s.obj_values, v.row); });
}

Result<std::optional<double>> raw_energy(const SolutionRow& v) {
  return v.solution.read([&](const core::Solution& s) { return optional_entry(s.raw_energies, v.row); });
}

Result<std::optional<bool>> feasible(const SolutionRow& v) {
  return v.solution.read(
      [&](const core::Solution& s) { return optional_entry<std::uint8_t, bool>(s.feasible, v.row); });
}

// The row's flag of every entry of a flag map, as a new dict; None for an
// empty map. The flags are read under the lock, the dict built after it.
template <core::FlagMap core::Solution::*Map>
PyResult<PyRef> flag_dict(const SolutionRow& v) {
  using Flags = std::vector<std::pair<std::string, bool>>;
  // A row missing from any one flag list fails the whole getter with that error; no partial dict
  // is built.
  Result<std::optional<Flags>> read = v.solution.read([&](const core::Solution& s) -> Result<std::optional<Flags>> {
    const core::FlagMap& map = s.*Map;
    if (map.empty()) return std::optional<Flags>();
    Flags flags;
    flags.reserve(map.size());
    for (const auto& [name, list] : map) {
      OV_ASSIGN(const std::uint8_t flag, core::entry_at(list, v.row));
      flags.emplace_back(name, flag != 0);
    }
    return std::optional<Flags>(std::move(flags));
  });
  if (!read.ok()) return error_to_pyerr(std::move(read).error());
  // An empty map is None, not an empty dict.
  if (!read.value()) return PyRef::borrow(Py_None);
  // Building the dict allocates Python objects, so it waits until read() has returned and the lock
  // is released.
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return PyErr::fetch();
  for (const auto& [name, flag] : *read.value()) {
    PyRef key = PyRef::steal(ToPy<std::string>::convert(name));
    // The dict holds its own references to the True and False singletons; on any failure the
    // partly filled dict is dropped with its PyRef.
    if (!key || PyDict_SetItem(dict.get(), key.get(), flag ? Py_True : Py_False) < 0) return PyErr::fetch();
  }
  return dict;
}

// There is no bounds check here: the new sample view shares the handle and checks the row on each
// of its own reads.
PyResult<PyRef> sample(const SolutionRow& v) { return new_py_sample_view(v.solution, v.row); }

Result<std::string> text(const SolutionRow& v) {
  return v.solution.read([&](const core::Solution& s) { return core::checked_sample_text(s, v.row); });
}

PyRef iterator_self(Self<const SolutionWalk> self) { return PyRef::borrow(self.obj); }

PyResult<std::optional<PyRef>> iterator_next(SolutionWalk& it) {
  // The position advances before the check, so the call that reports the end still consumes one.
  // With 2 samples, the calls give views of rows 0 and 1, then end at position 2, leaving the
  // counter at 3.
  const std::uint64_t position = it.position++;
  const bool found = it.solution.read([&](const core::Solution& s) { return position < s.num_samples(); });
  if (!found) return std::optional<PyRef>();
  // The view is made after read() returns, so no Python allocation happens under the lock.
  OV_ASSIGN(auto view, new_py_result_view(it.solution, position));
  return std::optional<PyRef>(std::move(view));
}

const Items<PyResultView> kViewItems{
    R::getter<&counts>("counts"),
    R::getter<&obj_value>("obj_value"),
    R::getter<&raw_energy>("raw_energy"),
    R::getter<&flag_dict<&core::Solution::constraints>>("constraints"),
    R::getter<&flag_dict<&core::Solution::variable_bounds>>("variable_bounds"),
    R::getter<&feasible>("feasible"),
    R::getter<&sample>("sample"),
    R::unary<Py_tp_str, &text>(),
};

const Items<PyResultIterator> kIteratorItems{
    I::unary<Py_tp_iter, &iterator_self>(),
    I::next<&iterator_next>(),
};

}  // namespace
}  // namespace ov::py
