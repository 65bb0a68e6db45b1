// Test-only classes that exercise the binding layer from Python.
#pragma once

#include <cstdint>

#include "python/bind/bind.hpp"
#include "python/utilities/converters.hpp"

namespace ov::py::testing {

struct ProbeState {
  std::int64_t value = 0;
};

struct Probe : Class<Probe, ProbeState> {
  static constexpr ClassInfo info{.name = "Probe",
                                  .doc = "Probe(value=None)\n--\n\nAn object of the binding layer's tests.",
                                  .subclassable = true};
};

// A class derived from Probe, named like a nested class.
struct ProbeChild : Class<ProbeChild, ProbeState> {
  static PyTypeObject* base() { return Probe::type(); }
  static constexpr ClassInfo info{.name = "Child", .doc = "A nested probe class", .base = &base};
};

struct IterState {
  std::int64_t next = 0;
  std::int64_t end = 0;
};

// Counts from 0 up to a probe's value.
struct ProbeIter : Class<ProbeIter, IterState> {
  static constexpr ClassInfo info{.name = "ProbeIter"};
};

// Equal to another of its kind with the same value.
struct Token : Class<Token, ProbeState> {
  static constexpr ClassInfo info{.name = "Token", .doc = "Token(value)\n--\n\n"};
};

// A constructor without parameters.
struct Blank : Class<Blank, ProbeState> {
  static constexpr ClassInfo info{.name = "Blank", .doc = "Blank()\n--\n\n"};
};

// Operations in the plain frame: no capturing fault hook.
struct PlainProbe : Class<PlainProbe, ProbeState> {
  static constexpr ClassInfo info{.name = "PlainProbe", .plain_frame = true};
};

// A class without constructor and without subclasses.
struct Sealed : Class<Sealed, ProbeState> {
  static constexpr ClassInfo info{.name = "Sealed"};
};

// Class attributes that fail while a counter is positive.
struct FlakyAttrs : Class<FlakyAttrs, ProbeState> {
  static constexpr ClassInfo info{.name = "FlakyAttrs"};
};

// A class attribute that faults while a counter is positive.
struct FaultyAttrs : Class<FaultyAttrs, ProbeState> {
  static constexpr ClassInfo info{.name = "FaultyAttrs"};
};

// A class attribute that the type refuses to take.
struct BadDict : Class<BadDict, ProbeState> {
  static constexpr ClassInfo info{.name = "BadDict"};
};

// A base type that cannot be subclassed.
struct BadBase : Class<BadBase, ProbeState> {
  static PyTypeObject* base() { return &PyBool_Type; }
  static constexpr ClassInfo info{.name = "BadBase", .base = &base};
};

// A class attribute computed by Python code (which may give the lock up).
struct SlowAttrs : Class<SlowAttrs, ProbeState> {
  static constexpr ClassInfo info{.name = "SlowAttrs"};
};
inline PyObject* g_slow_factory = nullptr;

inline constinit OnceCell<PyObject*> g_probe_name;
inline constexpr ObjectConverter kProbeConverter{"_probe", "Expected (Py)Probe", &g_probe_name};

// What the Probe converter hands out.
struct ProbeValue {
  std::int64_t value;
};

inline ProbeValue take_probe_value(const ProbeState& state) { return ProbeValue{state.value}; }

inline std::int64_t g_flaky_failures = 0;
inline std::int64_t g_attr_faults = 0;

void add_probe_classes(PyObject* module);

}  // namespace ov::py::testing

namespace ov::py {
template <>
struct FromPy<testing::ProbeValue> {
  static PyResult<testing::ProbeValue> convert(PyObject* obj) {
    return extract_object<testing::Probe, &testing::take_probe_value>(obj, testing::kProbeConverter);
  }
};
}  // namespace ov::py
