/*
 * Defines the test-only classes that the binding layer is exercised through, as free functions
 * over ProbeState bound into Items tables as methods, slots and class attributes. Probe's table
 * covers signatures with positional-only, keyword-only, defaulted and star parameters, a getter
 * and setter, number, comparison, item and sequence slots, calling, iteration through ProbeIter,
 * and a class method. The other tables cover a plain frame, Token equality, a qualname override,
 * and class attributes that fail, fault or call Python, steered by the counters and the factory
 * pointer declared in probe.hpp. add_probe_classes publishes part of these types in a module.
 */
#include "probe.hpp"

#include <new>
#include <stdexcept>
#include <string>

#include "python/errors/exceptions.hpp"

namespace ov::py::testing {
// A parameter whose conversion faults, and a result whose conversion faults.
struct FaultyArg {};
struct FaultyResult {};
}  // namespace ov::py::testing

namespace ov::py {

// The fault is raised while the argument is converted, so fault_in_conversion's body is not
// reached.
template <>
struct FromPy<testing::FaultyArg> {
  static PyResult<testing::FaultyArg> convert(PyObject*) { fault("converter fault"); }
};

template <>
struct ToPy<testing::FaultyResult> {
  // This fault comes after fault_in_result has returned, while its result is being turned into a
  // Python object.
  static PyObject* convert(testing::FaultyResult) { fault("result fault"); }
};

}  // namespace ov::py

namespace ov::py::testing {
namespace {

using M = Members<Probe>;

// Each tuple slot gets a new reference because PyTuple_SET_ITEM steals one; a null item, as for an
// optional parameter that was not passed, is stored as None.
PyRef tuple_of(std::initializer_list<PyObject*> items) {
  PyObject* t = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  Py_ssize_t i = 0;
  for (PyObject* item : items) PyTuple_SET_ITEM(t, i++, Py_NewRef(item != nullptr ? item : Py_None));
  return PyRef::steal(t);
}

// A missing value starts the probe at 0.
ProbeState construct(std::optional<std::int64_t> value) { return ProbeState{value.value_or(0)}; }

// Returns all six bound arguments in parameter order, so a test can see how positional-only,
// keyword-only and defaulted parameters were filled; a default that arrives as null shows up as
// None.
PyRef bind_all(const ProbeState&, PyObject* a, PyObject* b, PyObject* c, PyObject* d, PyObject* e,
               PyObject* f) {
  return tuple_of({a, b, c, d, e, f});
}

PyRef one(const ProbeState&, PyObject* name) { return PyRef::borrow(name); }
PyRef three(const ProbeState&, PyObject* a, PyObject* b, PyObject* c) { return tuple_of({a, b, c}); }
void nothing(const ProbeState&) {}
// Packs the fixed argument with the tuple of extra positional arguments and the dict of keyword
// arguments, so both collections can be inspected.
PyRef star(const ProbeState&, PyObject* a, VarArgs args, VarKwargs kwargs) {
  return tuple_of({a, args.tuple, kwargs.dict});
}
// s# passes the view together with its length, so the text needs no terminating null; L expects a
// long long, hence the cast.
PyRef typed(const ProbeState&, std::string_view text, std::int64_t number) {
  PyObject* t = Py_BuildValue("(s#L)", text.data(), static_cast<Py_ssize_t>(text.size()),
                              static_cast<long long>(number));
  return PyRef::steal(t);
}

std::int64_t read(const ProbeState& s) { return s.value; }
// Unlike read, this takes the state through a mutable reference; the setter below has the same
// body but is bound as the value property's setter.
void mutate(ProbeState& s, std::int64_t value) { s.value = value; }
void set_value(ProbeState& s, std::int64_t value) { s.value = value; }

// Calls back into Python while holding a shared or an exclusive borrow.
PyResult<PyRef> call_back(PyObject* callback) {
  // A null result means the callback raised; the pending Python error is fetched into the result.
  PyObject* r = PyObject_CallNoArgs(callback);
  if (r == nullptr) return PyErr::fetch();
  return PyRef::steal(r);
}
// Both run the same callback, once with the state held through a const reference and once through
// a mutable one, so tests can see what re-entering the probe does in each case.
PyResult<PyRef> shared_call(const ProbeState&, PyObject* callback) { return call_back(callback); }
PyResult<PyRef> exclusive_call(ProbeState&, PyObject* callback) { return call_back(callback); }

// Each kind fails in a different way so tests can check how the layer maps it: the layer's own
// text and opaque faults, standard exceptions including allocation and length errors, a thrown
// int, reading the value of a result holding an error, and reading the error of a result holding a
// value. Any other kind returns normally.
Unit raise_fault(const ProbeState&, std::string_view kind) {
  if (kind == "text") fault("boom");
  if (kind == "opaque") fault_opaque();
  if (kind == "std") throw std::runtime_error("std failure");
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "length_error") throw std::length_error("vector::reserve");
  if (kind == "bad_array_new_length") throw std::bad_array_new_length();
  if (kind == "int") throw 42;
  if (kind == "value_of_error") (void)*PyResult<int>(value_error("refused"));
  if (kind == "error_of_value") (void)PyResult<int>(1).error();
  return Unit{};
}

Unit fault_in_conversion(const ProbeState&, FaultyArg) { return Unit{}; }
FaultyResult fault_in_result(const ProbeState&) { return FaultyResult{}; }

void noop(const ProbeState&) {}

// The hash is the value itself, so probes with equal values hash alike.
std::int64_t probe_hash(const ProbeState& s) { return s.value; }

// Probe(3) + 4 gives 7, while 4 + Probe(3) goes to radd and gives 4003, which tells the two sides
// apart.
std::int64_t add(const ProbeState& s, std::int64_t rhs) { return s.value + rhs; }
// Reflected: `lhs + probe`, told apart from the forward form.
std::int64_t radd(const ProbeState& s, std::int64_t lhs) { return lhs * 1000 + s.value; }

// Only == and != against an integer are answered; every other operator returns NotImplemented, so
// Python falls back to the reflected form or raises.
PyRef compare(const ProbeState& s, std::int64_t other, int op) {
  if (op == Py_EQ) return PyRef::borrow(s.value == other ? Py_True : Py_False);
  if (op == Py_NE) return PyRef::borrow(s.value != other ? Py_True : Py_False);
  return not_implemented();
}

// Item access is arithmetic so the key is visible in the result: with value 5, p[2] gives 7, and
// p[3] = 4 then sets the value to 12.
std::int64_t get_item(const ProbeState& s, std::int64_t key) { return s.value + key; }
void set_item(ProbeState& s, std::int64_t key, std::int64_t value) { s.value = key * value; }

std::string repr(const ProbeState& s) { return "Probe(" + std::to_string(s.value) + ")"; }

// Length, membership and truth all derive from the value: a probe of 0 is falsy, has length 0 and
// contains only 0.
std::int64_t length(const ProbeState& s) { return s.value; }
bool contains(const ProbeState& s, std::int64_t key) { return key == s.value; }
bool truth(const ProbeState& s) { return s.value != 0; }
std::int64_t negate(const ProbeState& s) { return -s.value; }
std::int64_t call(const ProbeState& s, std::int64_t factor) { return s.value * factor; }

// The iterator copies the value as its end, so later changes to the probe do not change how far it
// counts.
New<ProbeIter> make_iter(const ProbeState& s) { return {IterState{0, s.value}}; }
PyRef iter_self(Self<const IterState> self) { return PyRef::borrow(self.obj); }
// Returning nullopt ends iteration; next is post-incremented, so a probe of 3 yields 0, 1, 2.
std::optional<std::int64_t> iter_next(IterState& it) {
  if (it.next >= it.end) return std::nullopt;
  return it.next++;
}

// A modulo is refused with the module's error; otherwise the value is multiplied in exponent
// times, so an exponent of 0 or below gives 1 and Probe(2) ** 3 gives 8.
PyResult<std::int64_t> power(const ProbeState& s, std::int64_t exponent, PyObject* modulo) {
  if (modulo != Py_None) return PyErr(exc_of<Exc::PyOrvoModelError>, "the 'modulo' parameter is not supported.");
  std::int64_t out = 1;
  for (std::int64_t i = 0; i < exponent; ++i) out *= s.value;
  return out;
}

// Changes the value in place and returns the same object, so p += 2 leaves p bound to the same
// probe.
PyRef add_in_place(Self<ProbeState> self, std::int64_t rhs) {
  self.value.value += rhs;
  return PyRef::borrow(self.obj);
}

// A class method: builds an instance of the class it is called on.
PyResult<PyRef> from_pair(PyTypeObject* type, std::int64_t a, std::int64_t b) {
  // from_pair(2, 3) stores 5; the two parts are not kept separately.
  return new_instance(type, ProbeState{a + b});
}

// Each entry binds one function under the Python signature in its template string, with the state
// coming first in the C++ parameters. read serves as both a method and the value getter, and the
// add slot takes both the forward and the reflected function.
const Items<Probe> kProbeItems{
    M::constructor<"__new__(value=None)", &construct>(),
    M::method<"bind(a, b, /, c, d=None, *, e, f=None)", &bind_all>("Returns what was bound."),
    M::method<"one(name)", &one>(),
    M::method<"three(a, b, c)", &three>(),
    M::method<"nothing()", &nothing>(),
    M::method<"star(a, *args, **kwargs)", &star>(),
    M::method<"typed(text, number)", &typed>(),
    M::method<"read()", &read>(),
    M::method<"mutate(value)", &mutate>(),
    M::method<"shared_call(callback)", &shared_call>(),
    M::method<"exclusive_call(callback)", &exclusive_call>(),
    M::method<"fault(kind)", &raise_fault>(),
    M::method<"fault_in_conversion(arg)", &fault_in_conversion>(),
    M::method<"fault_in_result()", &fault_in_result>(),
    M::method<"noop()", &noop>(),
    M::getter<&read>("value", "The probe's value."),
    M::setter<&set_value>("value"),
    M::hash<&probe_hash>(),
    M::binary<Py_nb_add, &add, &radd>(),
    M::richcompare<&compare>(),
    M::getitem<&get_item, ItemKeys::Indices>(),
    M::setitem<&set_item, nullptr, ItemKeys::Indices>(),
    M::unary<Py_tp_repr, &repr>(),
    M::len<&length>(),
    M::contains<&contains>(),
    M::truth<&truth>(),
    M::unary<Py_nb_negative, &negate>(),
    M::call<"__call__(factor)", &call>(),
    M::unary<Py_tp_iter, &make_iter>(),
    M::power<&power>(),
    M::inplace<Py_nb_inplace_add, &add_in_place>(),
    M::class_method<"from_pair(a, b)", &from_pair>("Builds a probe from two parts."),
};

// PlainProbe shares raise_fault and read with Probe, so the same faults can be compared with and
// without the capturing hook; each instance starts at 5.
ProbeState make_plain(PyTypeObject*) { return ProbeState{5}; }
const Items<PlainProbe> kPlainItems{
    Members<PlainProbe>::constructor<"__new__()", &make_plain>(),
    Members<PlainProbe>::method<"fault(kind)", &raise_fault>(),
    Members<PlainProbe>::method<"read()", &read>(),
};

// Returning itself from __iter__ lets the iterator be used directly in a for loop.
const Items<ProbeIter> kIterItems{
    Members<ProbeIter>::unary<Py_tp_iter, &iter_self>(),
    Members<ProbeIter>::next<&iter_next>(),
};

ProbeState make_token(std::int64_t value) { return ProbeState{value}; }
// Only Token objects can compare equal here; any other object, including a Probe with the same
// value, is unequal.
bool token_equal(const ProbeState& s, PyObject* other) {
  return Token::check(other) && Token::payload(other).value == s.value;
}
ProbeState make_blank(PyTypeObject*) { return ProbeState{}; }
const Items<Blank> kBlankItems{
    Members<Blank>::constructor<"__new__()", &make_blank>(),
};

const Items<Token> kTokenItems{
    Members<Token>::constructor<"__new__(value)", &make_token>(),
    Members<Token>::equality<&token_equal>(),
};

// Sets __qualname__ through a class attribute, so Child reports itself as nested in Probe.
PyRef child_qualname() { return PyRef::steal(PyUnicode_FromString("Probe.Child")); }
const Items<ProbeChild> kChildItems{
    Members<ProbeChild>::class_attr<&child_qualname>("__qualname__"),
};

// While the counter is positive, each read uses up one failure and returns a value error; after
// that the attribute is 7. With the counter at 2, two attempts fail before one succeeds.
PyResult<PyRef> flaky_value() {
  if (g_flaky_failures > 0) {
    --g_flaky_failures;
    return value_error("flaky attribute");
  }
  return PyRef::steal(PyLong_FromLong(7));
}
const Items<FlakyAttrs> kFlakyItems{
    Members<FlakyAttrs>::class_attr<&flaky_value>("value"),
};

// Works like the flaky attribute, but while the counter is positive it raises a fault instead of
// returning an error.
std::int64_t faulty_value() {
  if (g_attr_faults > 0) {
    --g_attr_faults;
    fault("class attribute fault");
  }
  return 7;
}
const Items<FaultyAttrs> kFaultyItems{
    Members<FaultyAttrs>::class_attr<&faulty_value>("value"),
};

// Python requires __qualname__ to be a string, so setting this integer on the type fails.
std::int64_t not_a_name() { return 5; }
const Items<BadDict> kBadDictItems{
    Members<BadDict>::class_attr<&not_a_name>("__qualname__"),
};

// Asks Python for the value, so the factory set with set_slow_factory runs arbitrary code while
// the type is being built; with no factory set it returns a value error.
PyResult<PyRef> slow_value() {
  if (g_slow_factory == nullptr) return value_error("no factory");
  PyObject* value = PyObject_CallNoArgs(g_slow_factory);
  if (value == nullptr) return PyErr::fetch();
  return PyRef::steal(value);
}
const Items<SlowAttrs> kSlowItems{
    Members<SlowAttrs>::class_attr<&slow_value>("value"),
};

}  // namespace

// Only these six types are published; ProbeIter is reached through Probe's iteration, and the
// attribute classes through class_type in the testing module.
void add_probe_classes(PyObject* module) {
  const std::pair<const char*, PyTypeObject*> classes[] = {
      {"Probe", Probe::type()}, {"Child", ProbeChild::type()}, {"Sealed", Sealed::type()},
      {"Token", Token::type()}, {"Blank", Blank::type()}, {"PlainProbe", PlainProbe::type()}};
  for (const auto& [name, type] : classes) {
    if (PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type)) < 0) {
      // A failure to add a class is raised as a fault, since this function returns nothing that
      // could carry an error.
      fault("could not add a probe class");
    }
  }
}

}  // namespace ov::py::testing

