// What a solution shows of itself: its per-sample lists as new arrays, its
// timing as a new PyTiming, its sense, its variable names, live views of its
// results and samples; its length, subscripts, iteration and comparison.
// The array setters store any length: no list is compared with another.
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/solution/views.hpp"
#include "python/timer/py_timing.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/numpy_array.hpp"

namespace ov::py {
namespace {

using M = Members<PySolution>;

// ---- arrays ----

template <std::optional<std::vector<double>> core::Solution::*List>
PyResult<PyRef> optional_array(const SharedSolution& self) {
  std::optional<std::vector<double>> copy = self.read([](const core::Solution& s) { return s.*List; });
  if (!copy) return PyRef::borrow(Py_None);
  return new_f64_vector(*copy);
}

PyResult<PyRef> counts(const SharedSolution& self) {
  std::vector<std::uint64_t> copy = self.read([](const core::Solution& s) { return s.counts; });
  return new_u64_array(copy);
}

// The array argument of the setters: None, or a float64 vector.
struct ValuesArg {
  std::optional<F64Vector> array;
};

}  // namespace

template <>
struct FromPy<ValuesArg> {
  static PyResult<ValuesArg> convert(PyObject* obj) {
    if (obj == Py_None) return ValuesArg{};
    OV_ASSIGN(auto array, f64_vector(obj));
    return ValuesArg{std::move(array)};
  }
};

namespace {

template <std::optional<std::vector<double>> core::Solution::*List>
PyStatus set_optional_array(SharedSolution& self, ValuesArg values) {
  std::optional<std::vector<double>> stored;
  if (values.array) {
    const F64Vector& a = *values.array;
    if (!a.contiguous) return type_error("The given array is not contiguous or is misaligned.");
    stored.emplace(a.size);
    if (a.size > 0) std::memcpy(stored->data(), a.data, a.size * sizeof(double));
  }
  self.write([&](core::Solution& s) { s.*List = std::move(stored); });
  return Unit{};
}

// ---- timing, sense, names ----

std::optional<New<PyTiming>> runtime(const SharedSolution& self) {
  std::optional<core::Timing> copy = self.read([](const core::Solution& s) { return s.timing; });
  if (!copy) return std::nullopt;
  return new_py_timing(std::move(*copy));
}

// The timing's lock and the solution's are taken one after the other.
void set_runtime(SharedSolution& self, SharedTiming timing) {
  core::Timing copy = timing.read([](const core::Timing& t) { return t; });
  self.write([&](core::Solution& s) { s.timing = std::move(copy); });
}

core::Sense sense(const SharedSolution& self) {
  return self.read([](const core::Solution& s) { return s.sense; });
}

void set_sense(SharedSolution& self, core::Sense sense) {
  self.write([&](core::Solution& s) { s.sense = sense; });
}

std::vector<std::string> variable_names(const SharedSolution& self) {
  return self.read([](const core::Solution& s) { return core::sample_variable_names(s.samples); });
}

PyResult<PyRef> results(const SharedSolution& self) { return PyResultIterator::create(SolutionWalk{self, 0}); }

PyResult<PyRef> samples(const SharedSolution& self) { return PySamplesIterator::create(SolutionWalk{self, 0}); }

// Kept as a property that never yields a value.
int best_sample_idx(const SharedSolution&) { fault("best_sample_idx is not available"); }

// ---- length, subscripts, iteration ----

std::size_t length(const SharedSolution& self) {
  return self.read([](const core::Solution& s) { return s.num_samples(); });
}

PyResult<PyRef> subscript(const SharedSolution& self, PyObject* key) {
  PyRef integer = PyRef::steal(PyNumber_Index(key));
  const long long index = integer ? PyLong_AsLongLong(integer.get()) : -1;
  if (index == -1 && PyErr_Occurred()) {
    if (PyErr err = PyErr::fetch(); err.passes_through()) return err;
    return type_error("unsupported type for indexing");
  }
  if (index < 0) return value_error("Expected a non-negative number, received: " + std::to_string(index));
  const auto row = static_cast<std::uint64_t>(index);
  if (row >= length(self)) return PyErr(exc_IndexError, "Index " + std::to_string(index) + " out of bounds");
  return new_py_result_view(self, row);
}

// ---- comparison ----

bool same_flags_one_way(const core::FlagMap& left, const core::FlagMap& right) {
  for (const auto& [name, flags] : left) {
    const core::FlagList* other = right.find_ptr(name);
    if (other == nullptr || *other != flags) return false;
  }
  return true;
}

// Exact float equality, so a NaN is never equal.
bool same_floats(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

bool same_optional_floats(const std::optional<std::vector<double>>& a, const std::optional<std::vector<double>>& b) {
  if (!a || !b) return !a && !b;
  return same_floats(*a, *b);
}

// One-way in the flag maps (entries only the right holds do not count); an
// absent feasibility equals an empty one; columns by name, in any order.
bool equal_solutions(const core::Solution& a, const core::Solution& b) {
  if (!same_flags_one_way(a.constraints, b.constraints)) return false;
  if (!same_flags_one_way(a.variable_bounds, b.variable_bounds)) return false;
  const core::FlagList none;
  if (a.feasible.value_or(none) != b.feasible.value_or(none)) return false;
  if (a.samples.size() != b.samples.size()) return false;
  for (const auto& [name, column] : a.samples) {
    const core::SampleColumn* other = b.samples.find(name);
    if (other == nullptr || other->kind != column.kind || !same_floats(column.values, other->values)) return false;
  }
  if (a.timing.has_value() != b.timing.has_value()) return false;
  if (a.timing && !core::Timing::eq(*a.timing, *b.timing)) return false;
  if (a.sense != b.sense) return false;
  if (a.counts != b.counts) return false;
  return same_optional_floats(a.raw_energies, b.raw_energies) && same_optional_floats(a.obj_values, b.obj_values);
}

// One solution compared with itself is read under one lock.
bool equals(const SharedSolution& self, SharedSolution other) {
  if (self.same_as(other)) return self.read([](const core::Solution& s) { return equal_solutions(s, s); });
  return self.read([&](const core::Solution& a) {
    return other.read([&](const core::Solution& b) { return equal_solutions(a, b); });
  });
}

const Items<PySolution> kPropertyItems{
    M::getter<&optional_array<&core::Solution::obj_values>>("obj_values"),
    M::setter<&set_optional_array<&core::Solution::obj_values>, "values", true>("obj_values"),
    M::getter<&optional_array<&core::Solution::raw_energies>>("raw_energies"),
    M::setter<&set_optional_array<&core::Solution::raw_energies>, "values", true>("raw_energies"),
    M::getter<&counts>("counts"),
    M::getter<&runtime>("runtime"),
    M::setter<&set_runtime, "timing", true>("runtime"),
    M::getter<&sense>("sense"),
    M::setter<&set_sense, "sense", true>("sense"),
    M::getter<&results>("results"),
    M::getter<&samples>("samples"),
    M::getter<&variable_names>("variable_names"),
    M::getter<&best_sample_idx>("best_sample_idx"),
    M::len<&length>(),
    M::getitem<&subscript, ItemKeys::Indices>(),
    M::unary<Py_tp_iter, &results>(),
    M::equality<&equals>(),
};

}  // namespace
}  // namespace ov::py
