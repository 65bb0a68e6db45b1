// The pattern of the module's enum classes: one shared instance per variant,
// class attributes naming them, repr "Class.Variant", int(), equality with
// the same class or an integer, no hash, and the capsule strings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/bind/bind.hpp"

namespace ov::py {

struct EnumVariant {
  const char* name;     // the class attribute
  const char* repr;     // "PyVtype.Binary"
  const char* capsule;  // "builtins.capsule.vtype.binary"
};

// Tag provides `info`, `variants` (in the core's order) and `capsule_kind`
// ("vtype" in "unknown vtype capsule: {}"); E is the C++ enumeration with the
// same numbers.
template <class Tag, class E, std::size_t N>
struct EnumClass : Class<Tag, std::uint8_t> {
  using enum_type = E;
  static constexpr std::size_t count = N;
  static inline constinit OnceCell<PyObject*> cells[N]{};

  // The variant's one object (a new reference).
  static PyResult<PyRef> instance(std::uint8_t number);
  static PyResult<PyRef> instance(E value) { return instance(static_cast<std::uint8_t>(value)); }
  // The argument converter: an instance of the class, else TypeError.
  static PyResult<E> extract(PyObject* obj);
};

template <class Tag, class E, std::size_t N>
PyResult<PyRef> EnumClass<Tag, E, N>::instance(std::uint8_t number) {
  if (number >= N) fault("enum variant number out of range");
  auto& cell = cells[number];
  if (cell.is_set()) return PyRef::borrow(cell.value());
  // Creating the class creates every variant through its class attributes.
  (void)Tag::type();
  auto obj = cell.get_or_init([&]() -> PyResult<PyObject*> {
    OV_ASSIGN(auto made, Tag::create(number));
    return made.release();
  });
  OV_TRY(obj);
  return PyRef::borrow(*obj);
}

template <class Tag, class E, std::size_t N>
PyResult<E> EnumClass<Tag, E, N>::extract(PyObject* obj) {
  if (!Tag::check(obj)) return not_an_instance(obj, Tag::info.name);
  BorrowFlag& flag = Tag::borrow_flag(obj);
  if (!flag.try_shared()) return not_an_instance(obj, Tag::info.name);
  const std::uint8_t number = Tag::payload(obj);
  flag.release_shared();
  return static_cast<E>(number);
}

// PyOrvoModelError "internal OrvoModel error: 'unknown {kind} capsule: {text}'"
// for a string form that names no variant.
inline PyErr unknown_capsule_text(std::string_view kind, std::string_view text) {
  std::string message = "unknown ";
  message += kind;
  message += " capsule: ";
  message += text;
  return error_to_pyerr(CoreError(ErrorKind::Internal, std::move(message)));
}

namespace detail {

template <class Tag, std::size_t K>
PyResult<PyRef> enum_variant_attr() {
  return Tag::instance(static_cast<std::uint8_t>(K));
}

template <class Tag>
const char* enum_repr(const std::uint8_t& number) {
  return Tag::variants[number].repr;
}

template <class Tag>
std::int64_t enum_int(const std::uint8_t& number) {
  return number;
}

template <class Tag>
const char* enum_to_capsule(const std::uint8_t& number) {
  return Tag::variants[number].capsule;
}

template <class Tag>
PyResult<PyRef> enum_from_capsule(Str capsule) {
  for (std::size_t k = 0; k < Tag::count; ++k) {
    if (capsule.text == Tag::variants[k].capsule) return Tag::instance(static_cast<std::uint8_t>(k));
  }
  return unknown_capsule_text(Tag::capsule_kind, capsule.text);
}

// == and != with the same class or an integer (through __index__); anything
// else answers NotImplemented. An __index__ raising an exception that passes
// through raises it.
template <class Tag>
PyResult<PyRef> enum_compare(const std::uint8_t& number, PyObject* other, int op) {
  std::optional<long long> value;
  if (Tag::check(other)) {
    BorrowFlag& flag = Tag::borrow_flag(other);
    if (flag.try_shared()) {
      value = Tag::payload(other);
      flag.release_shared();
    }
  } else if (PyObject* index = PyNumber_Index(other)) {
    const long long v = PyLong_AsLongLong(index);
    Py_DECREF(index);
    if (v == -1 && PyErr_Occurred()) {
      (void)PyErr::fetch();  // too large for 64 bits: not equal to any variant
    } else {
      value = v;
    }
  } else if (PyErr err = PyErr::fetch(); err.passes_through()) {
    return err;  // else no integer conversion
  }
  if (!value || (op != Py_EQ && op != Py_NE)) return not_implemented();
  const bool equal = *value == number;
  return PyRef::borrow((op == Py_EQ) == equal ? Py_True : Py_False);
}

template <class Tag, std::size_t... K>
std::vector<Item> enum_items_impl(std::index_sequence<K...>) {
  using M = Members<Tag>;
  return {
      M::template class_attr<&enum_variant_attr<Tag, K>>(Tag::variants[K].name)...,
      M::template unary<Py_tp_repr, &enum_repr<Tag>>(),
      M::template unary<Py_nb_int, &enum_int<Tag>>(),
      M::template richcompare<&enum_compare<Tag>>(),
      M::template method<"_to_capsule()", &enum_to_capsule<Tag>>(),
      M::template static_method<"_from_capsule(capsule)", &enum_from_capsule<Tag>>(),
  };
}

}  // namespace detail

// The members every enum class has; a class file registers them with
//   const Items<PyVtype> kItems{enum_items<PyVtype>()};
template <class Tag>
std::vector<Item> enum_items() {
  return detail::enum_items_impl<Tag>(std::make_index_sequence<Tag::count>());
}

}  // namespace ov::py
