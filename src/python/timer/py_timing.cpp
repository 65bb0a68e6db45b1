/*
 * Binds PyTiming, a timing shared behind a reader-writer lock: reads go through `read`, and the
 * one mutation, item assignment, goes through `write`. A timing is made from a total alone or by
 * `from_dict`, whose dict is first converted into NamedDurations and then checked unchanged. Start
 * and end are rebuilt as UTC datetimes from tick counts added to a cached epoch. Per-name sums,
 * item access, text and equality all read the map of named duration lists.
 */
#include "python/timer/py_timing.hpp"

#include <datetime.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/utilities/dict_pairs.hpp"
#include "python/utilities/sequence.hpp"
#include "python/utilities/union_error.hpp"
#include "text/timing_text.hpp"

namespace ov::py {

PyResult<SharedTiming> FromPy<SharedTiming>::convert(PyObject* obj) {
  if (!PyTiming::check(obj)) return not_an_instance(obj, "PyTiming");
  BorrowGuard<Borrow::Shared> guard;
  // The shared borrow lasts only for this call: it refuses a timing under a mutable borrow, and
  // the handle returned still points at the same shared value.
  if (!BorrowGuard<Borrow::Shared>::take(PyTiming::borrow_flag(obj), guard)) {
    return runtime_error(kAlreadyMutablyBorrowed);
  }
  return PyTiming::payload(obj);
}

namespace {

// Additions from the first element to the last, starting from -0.0.
double sum_of(const std::vector<double>& list) {
  // -0.0 is the identity of addition, so a list of only -0.0 stays -0.0 while any +0.0 still gives
  // +0.0; an empty list gives -0.0.
  double sum = -0.0;
  for (double x : list) sum += x;
  return sum;
}

// `from_dict`'s first argument, read in the dict's order.
struct NamedDurations {
  core::DurationMap map;
};

// One value of the dict: a number (Float), else a sequence of numbers (List).
PyResult<std::vector<double>> durations_of(PyObject* value) {
  // The number is tried first, so 2 becomes [2.0]; only a non-number is read as a sequence, and if
  // both fail the error reports both attempts under Item.
  auto single = FromPy<double>::convert(value);
  if (single) return std::vector<double>{*single};
  auto list = FromPy<std::vector<double>>::convert(value);
  if (list) return std::move(*list);
  return union_extraction_error("Item", {{"Float", &single.error()}, {"List", &list.error()}});
}

}  // namespace

template <>
struct FromPy<NamedDurations> {
  static PyResult<NamedDurations> convert(PyObject* obj) {
    // The dict must still hold exactly the pairs taken once they are converted.
    OV_ASSIGN(auto pairs, dict_pairs(obj));
    NamedDurations out;
    for (const auto& [k, v] : pairs) {
      OV_ASSIGN(auto name, FromPy<Str>::convert(k.get()));
      OV_ASSIGN(auto durations, durations_of(v.get()));
      // If two keys convert to the same text, the later one in dict order wins.
      out.map.insert_or_assign(std::string(name.text), std::move(durations));
    }
    // Converting a name or a value can run Python code that edits the dict, so the collected pairs
    // are compared with the dict again.
    OV_TRY(require_dict_unchanged(obj, pairs));
    return out;
  }
};

namespace {

SharedTiming new_timing(std::optional<double> total) {
  return SharedTiming(core::Timing::from_total(total.value_or(0.0)));
}

New<PyTiming> from_dict(PyTypeObject*, NamedDurations timings, std::optional<double> total) {
  core::Timing timing;
  // An explicit total is kept as given, even if it differs from the durations; otherwise it is the
  // sum of every list, e.g. {"a": [1, 2], "b": 3} gives 3 + 3 = 6, and an empty dict gives -0.0.
  if (total) {
    timing.total = *total;
  } else {
    double sum = -0.0;
    for (const auto& [name, list] : timings.map) sum += sum_of(list);
    timing.total = sum;
  }
  timing.timings = std::move(timings.map);
  return new_py_timing(std::move(timing));
}

OnceCell<PyObject*> g_epoch;

// 1970-01-01 00:00:00 UTC as an aware datetime, made once.
PyResult<PyObject*> epoch() {
  return g_epoch.get_or_init([]() -> PyResult<PyObject*> {
    // The datetime C API is imported on first use; a failed import is reported as the pending
    // Python error.
    if (PyDateTimeAPI == nullptr) {
      PyDateTime_IMPORT;
      if (PyDateTimeAPI == nullptr) return PyErr::fetch();
    }
    PyObject* made = PyDateTimeAPI->DateTime_FromDateAndTime(1970, 1, 1, 0, 0, 0, 0, PyDateTime_TimeZone_UTC,
                                                              PyDateTimeAPI->DateTimeType);
    if (made == nullptr) return PyErr::fetch();
    return made;
  });
}

// Floor division, so a time before the epoch still splits into a valid
// days/seconds/microseconds triple.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

PyResult<PyRef> datetime_of(const std::optional<core::TimePoint>& point) {
  if (!point) return PyRef::none();
  OV_ASSIGN(auto base, epoch());
  constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
  // Ticks are tenths of a microsecond. E.g. ticks -15: micros = -2, days = -1, rest =
  // 86,399,999,998, so the delta is -1 day, 86399 s, 999998 us, which is 2 us before 1970.
  const std::int64_t micros = floor_div(point->ticks, 10);  // below a microsecond is dropped
  const std::int64_t days = floor_div(micros, kMicrosPerDay);
  const std::int64_t rest = micros - days * kMicrosPerDay;
  PyRef delta = PyRef::steal(PyDelta_FromDSU(static_cast<int>(days), static_cast<int>(rest / 1'000'000),
                                             static_cast<int>(rest % 1'000'000)));
  if (!delta) return PyErr::fetch();
  PyRef at = PyRef::steal(PyNumber_Add(base, delta.get()));
  if (!at) return PyErr::fetch();
  return at;
}

PyResult<PyRef> start_of(const SharedTiming& t) {
  return datetime_of(t.read([](const core::Timing& v) { return v.start; }));
}
PyResult<PyRef> end_of(const SharedTiming& t) {
  return datetime_of(t.read([](const core::Timing& v) { return v.end; }));
}
double total_of(const SharedTiming& t) {
  return t.read([](const core::Timing& v) { return v.total; });
}

std::optional<double> total_for(const SharedTiming& t, std::string_view timing) {
  return t.read([&](const core::Timing& v) -> std::optional<double> {
    const auto* list = v.timings.find_ptr(timing);
    if (list == nullptr) return std::nullopt;
    return sum_of(*list);
  });
}

std::vector<double> get(const SharedTiming& t, std::string_view key) {
  return t.read([&](const core::Timing& v) {
    const auto* list = v.timings.find_ptr(key);
    return list != nullptr ? *list : std::vector<double>{};
  });
}

// A name with no durations reads as 0.0, not KeyError.
double item(SharedTiming& t, std::string_view key) { return total_for(t, key).value_or(0.0); }

void set_item(SharedTiming& t, std::string_view key, double value) {
  // Assignment replaces the whole list with the single value and leaves `total` as it was.
  t.write([&](core::Timing& v) {
    if (auto* list = v.timings.find_ptr(key)) {
      *list = {value};
    } else {
      v.timings.emplace(std::string(key), std::vector<double>{value});
    }
  });
}

std::string text_of(const SharedTiming& t) {
  return t.read([](const core::Timing& v) { return text::render_timing(v); });
}

// The same timing is read once: one thread never takes a read lock twice.
bool timing_eq(const SharedTiming& self, SharedTiming other) {
  if (self.same_as(other)) return self.read([](const core::Timing& v) { return core::Timing::eq(v, v); });
  // For distinct timings, self's read lock is held while other's is taken.
  return self.read(
      [&](const core::Timing& a) { return other.read([&](const core::Timing& b) { return core::Timing::eq(a, b); }); });
}

using M = Members<PyTiming>;

const Items<PyTiming> kTimingItems{
    M::constructor<"__new__(total)", &new_timing>(),
    M::class_method<"from_dict(timings, total)", &from_dict>(),
    M::getter<&start_of>("start"),
    M::getter<&end_of>("end"),
    M::getter<&total_of>("total",
                         "The total time in seconds an algorithm needed to run. Computed as the\n"
                         "difference of end and start time.\n\nRaises\n------\nRuntimeError\n"
                         "    If total_seconds cannot be computed due to an inconsistent start or end time."),
    M::method<"total_for(timing)", &total_for>(),
    M::method<"get(key)", &get>(),
    M::getitem<&item>(),
    M::setitem<&set_item>(),
    M::unary<Py_tp_str, &text_of>(),
    M::unary<Py_tp_repr, &text_of>(),
    M::equality<&timing_eq>(),
};

}  // namespace
}  // namespace ov::py
