// Members of a class in one line each:
//
//   using M = Members<PyFoo>;
//   const Items<PyFoo> kItems{
//       M::method<"get(name, default=None)", &foo_get>("Doc."),
//       M::getter<&foo_size>("size", "Doc."),
//       M::binary<Py_nb_add, &foo_add, &foo_radd>(),
//   };
//
// A body's first parameter gives the object: `const P&` (shared borrow),
// `P&` (exclusive borrow), Self<const P> / Self<P> (with the Python object),
// or PyObject* (no borrow). The other parameters are converted by FromPy in
// the order of the signature; "x=..." parameters need a nullable type
// (std::optional<T>: absent or None; PyObject*: null when absent). A body
// returns a value, PyResult<T> or ov::Result<T>; the value goes through ToPy.
// Bodies run under the capturing fault hook unless the class's info asks for
// the plain frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/bind/binder.hpp"
#include "python/bind/call.hpp"
#include "python/bind/signature.hpp"

namespace ov::py {
namespace detail {

template <class Cls>
constexpr const char* class_name() {
  if constexpr (std::is_void_v<Cls>) {
    return nullptr;
  } else {
    return Cls::info.name;
  }
}

template <class Sg, std::size_t I>
constexpr std::string_view param_name() {
  if constexpr (I < Sg::count) {
    return Sg::params[I].name;
  } else if constexpr (I == Sg::count && Sg::parsed.varargs) {
    return "args";
  } else {
    return "kwargs";
  }
}

enum class Mode { Method, Static, ClassMethod, Call };

template <class Tuple, Mode M>
struct ParamsOf {
  using type = typename TailOf<Tuple>::type;
};
template <class Tuple>
struct ParamsOf<Tuple, Mode::Static> {
  using type = Tuple;
};

// Binds, borrows, converts and runs one call of a signature-described
// operation. `bound` holds the bound argument slots plus *args and **kwargs.
template <class Cls, class Sg, auto Fn, Mode M, class... A, std::size_t... I>
PyObject* invoke_described(PyObject* self, PyObject** bound, std::tuple<A...>*,
                           std::index_sequence<I...>) {
  constexpr std::size_t expected = Sg::count + (Sg::parsed.varargs ? 1 : 0) + (Sg::parsed.varkw ? 1 : 0);
  static_assert(sizeof...(A) == expected, "the body's parameters do not match its signature");
  static_assert(((I >= Sg::count || Sg::params[I].required || ArgConv<std::decay_t<A>>::nullable) && ...),
                "an optional parameter needs a nullable type (std::optional<T> or PyObject*)");
  (void)self;
  (void)bound;
  std::tuple<std::optional<std::decay_t<A>>...> args;
  auto convert_all = [&] {
    return (convert_arg<std::decay_t<A>>(bound[I], param_name<Sg, I>(), std::get<I>(args)) && ...);
  };
  if constexpr (M == Mode::Static) {
    if (!convert_all()) return nullptr;
    return to_python(class_work<Cls>([&] { return Fn(std::move(*std::get<I>(args))...); }));
  } else if constexpr (M == Mode::ClassMethod) {
    if (!convert_all()) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(self);
    return to_python(class_work<Cls>([&] { return Fn(type, std::move(*std::get<I>(args))...); }));
  } else {
    using SelfT = std::tuple_element_t<0, typename FnTraits<decltype(Fn)>::args>;
    using SA = SelfAccess<Cls, SelfT>;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return nullptr;
    if (!convert_all()) return nullptr;
    return to_python(class_work<Cls>([&] { return Fn(SA::get(self), std::move(*std::get<I>(args))...); }));
  }
}

// The arguments of one call bound to signature Sg: one slot per parameter,
// then *args and **kwargs when Sg has them.
template <class Sg>
struct BoundCall {
  PyObject* slots[Sg::count + 2];
  PyRef varargs;
  PyRef varkw;
  std::array<PyRef, Sg::count> held;  // the values bound from a keyword dict

  bool from_vector(const char* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return bind_vector(Sg::view, cls, args, nargs, kwnames, {slots, &varargs, &varkw}) && place_var();
  }
  bool from_tuple(const char* cls, PyObject* args, PyObject* kwargs) {
    return bind_tuple(Sg::view, cls, args, kwargs, {slots, &varargs, &varkw, held.data()}) && place_var();
  }

 private:
  bool place_var() {
    if constexpr (Sg::parsed.varargs) slots[Sg::count] = varargs.get();
    if constexpr (Sg::parsed.varkw) slots[Sg::count + (Sg::parsed.varargs ? 1 : 0)] = varkw.get();
    return true;
  }
};

template <class Cls, class Sg, auto Fn, Mode M>
PyObject* run_described(PyObject* self, PyObject** slots) {
  using Params = typename ParamsOf<typename FnTraits<decltype(Fn)>::args, M>::type;
  return invoke_described<Cls, Sg, Fn, M>(self, slots, static_cast<Params*>(nullptr),
                                           std::make_index_sequence<std::tuple_size_v<Params>>());
}

template <class Cls, FixedString S, auto Fn, Mode M>
PyObject* vectorcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    using Sg = Signature<S>;
    BoundCall<Sg> bound;
    if (!bound.from_vector(class_name<Cls>(), args, nargs, kwnames)) return nullptr;
    return run_described<Cls, Sg, Fn, M>(self, bound.slots);
  });
}

template <class Cls, FixedString S, auto Fn>
PyObject* call_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    using Sg = Signature<S>;
    BoundCall<Sg> bound;
    if (!bound.from_tuple(Cls::info.name, args, kwargs)) return nullptr;
    return run_described<Cls, Sg, Fn, Mode::Call>(self, bound.slots);
  });
}

template <class Cls, class Sg, auto Fn, bool WantsType, class... A, std::size_t... I>
PyObject* construct(PyTypeObject* subtype, PyObject** bound, std::tuple<A...>*, std::index_sequence<I...>) {
  static_assert(sizeof...(A) == Sg::count + (Sg::parsed.varargs ? 1 : 0) + (Sg::parsed.varkw ? 1 : 0),
                "the constructor's parameters do not match its signature");
  static_assert(((I >= Sg::count || Sg::params[I].required || ArgConv<std::decay_t<A>>::nullable) && ...),
                "an optional parameter needs a nullable type (std::optional<T> or PyObject*)");
  (void)bound;
  std::tuple<std::optional<std::decay_t<A>>...> args;
  if (!(convert_arg<std::decay_t<A>>(bound[I], param_name<Sg, I>(), std::get<I>(args)) && ...)) {
    return nullptr;
  }
  auto result = class_work<Cls>([&] {
    if constexpr (WantsType) {
      return Fn(subtype, std::move(*std::get<I>(args))...);
    } else {
      return Fn(std::move(*std::get<I>(args))...);
    }
  });
  if (!result) {
    std::move(result).error().restore();
    return nullptr;
  }
  using V = std::decay_t<decltype(*result)>;
  if constexpr (std::is_same_v<V, PyRef>) {
    return result->release();
  } else {
    static_assert(std::is_same_v<V, typename Cls::payload_type>, "a constructor returns the payload");
    auto obj = new_instance<V>(subtype, std::move(*result));
    if (!obj) {
      std::move(obj).error().restore();
      return nullptr;
    }
    return obj->release();
  }
}

// A constructor body returns the payload (or a ready object as PyRef); its
// first parameter may be PyTypeObject* to receive the type being created.
template <class Cls, FixedString S, auto Fn>
PyObject* new_entry(PyTypeObject* subtype, PyObject* args, PyObject* kwargs) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    using Sg = Signature<S>;
    BoundCall<Sg> bound;
    if (!bound.from_tuple(Cls::info.name, args, kwargs)) return nullptr;
    using All = typename FnTraits<decltype(Fn)>::args;
    constexpr bool wants_type = FirstIs<All, PyTypeObject*>::value;
    using Params = std::conditional_t<wants_type, typename TailOf<All>::type, All>;
    return construct<Cls, Sg, Fn, wants_type>(subtype, bound.slots, static_cast<Params*>(nullptr),
                                              std::make_index_sequence<std::tuple_size_v<Params>>());
  });
}

template <auto Fn>
using WorkResult = PyResult<typename Normal<typename FnTraits<decltype(Fn)>::ret>::value>;
template <auto Fn>
using SelfParam = std::tuple_element_t<0, typename FnTraits<decltype(Fn)>::args>;
template <auto Fn, std::size_t I>
using ParamAt = std::decay_t<std::tuple_element_t<I, typename FnTraits<decltype(Fn)>::args>>;

template <class Cls, auto Fn>
PyObject* unary_entry(PyObject* self) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    using SA = SelfAccess<Cls, SelfParam<Fn>>;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return nullptr;
    return to_python(class_work<Cls>([&] { return Fn(SA::get(self)); }));
  });
}

template <class Cls, auto Fn>
PyObject* getter_entry(PyObject* self, void*) {
  return unary_entry<Cls, Fn>(self);
}

// `__next__`: a body returning an empty optional ends the iteration.
template <class Cls, auto Fn>
PyObject* next_entry(PyObject* self) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    using SA = SelfAccess<Cls, SelfParam<Fn>>;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return nullptr;
    auto r = class_work<Cls>([&] { return Fn(SA::get(self)); });
    if (!r) {
      std::move(r).error().restore();
      return nullptr;
    }
    if (!*r) return nullptr;  // exhausted: no exception set
    using V = typename std::decay_t<decltype(*r)>::value_type;
    return ToPy<V>::convert(std::move(**r));
  });
}

// Slots returning a C integer; `Adjust` maps the body's value.
template <class Cls, auto Fn, class Out, Out (*Adjust)(Out)>
Out integer_entry(PyObject* self) {
  return outer_layer<Out>(Out(-1), [&]() -> Out {
    using SA = SelfAccess<Cls, SelfParam<Fn>>;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return -1;
    auto r = class_work<Cls>([&] { return Fn(SA::get(self)); });
    if (!r) {
      std::move(r).error().restore();
      return -1;
    }
    return Adjust(static_cast<Out>(*r));
  });
}

inline Py_ssize_t keep_size(Py_ssize_t v) { return v; }
// -1 is the failure result of a hash.
inline Py_hash_t adjust_hash(Py_hash_t h) { return h == -1 ? -2 : h; }
inline int keep_int(int v) { return v; }

// Slots with one keyed argument that must convert (item lookup, membership).
template <class Cls, auto Fn, FixedString Param = "key">
auto keyed_call(PyObject* self, PyObject* key) {
  using SA = SelfAccess<Cls, SelfParam<Fn>>;
  using K = ParamAt<Fn, 1>;
  using R = WorkResult<Fn>;
  BorrowGuard<SA::borrow> guard;
  if (!SA::take(self, guard)) return std::optional<R>();
  std::optional<K> k;
  if (!convert_arg<K>(key, Param.view(), k)) return std::optional<R>();
  return std::optional<R>(class_work<Cls>([&] { return Fn(SA::get(self), std::move(*k)); }));
}

template <class Cls, auto Fn>
PyObject* getitem_entry(PyObject* self, PyObject* key) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    auto r = keyed_call<Cls, Fn>(self, key);
    return r ? to_python(std::move(*r)) : nullptr;
  });
}

template <class Cls, auto Fn, FixedString Param>
int contains_entry(PyObject* self, PyObject* key) {
  return outer_layer<int>(-1, [&]() -> int {
    auto r = keyed_call<Cls, Fn, Param>(self, key);
    if (!r) return -1;
    if (!*r) {
      std::move(*r).error().restore();
      return -1;
    }
    return **r ? 1 : 0;
  });
}

template <class Cls, auto Set, auto Del>
int setitem_entry(PyObject* self, PyObject* key, PyObject* value) {
  return outer_layer<int>(-1, [&]() -> int {
    if (value == nullptr) {
      if constexpr (std::is_same_v<decltype(Del), std::nullptr_t>) {
        PyErr(exc_NotImplementedError, "can't delete item").restore();
        return -1;
      } else {
        auto r = keyed_call<Cls, Del>(self, key);
        if (!r) return -1;
        if (!*r) {
          std::move(*r).error().restore();
          return -1;
        }
        return 0;
      }
    }
    using SA = SelfAccess<Cls, SelfParam<Set>>;
    using K = ParamAt<Set, 1>;
    using V = ParamAt<Set, 2>;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return -1;
    std::optional<K> k;
    std::optional<V> v;
    if (!convert_arg<K>(key, "key", k) || !convert_arg<V>(value, "value", v)) return -1;
    auto r = class_work<Cls>([&] { return Set(SA::get(self), std::move(*k), std::move(*v)); });
    if (!r) {
      std::move(r).error().restore();
      return -1;
    }
    return 0;
  });
}

// The value is converted after the borrow is taken, or before it when
// `ConvertFirst` (so that a value which cannot be converted is reported even
// while the object is borrowed).
template <class Cls, auto Fn, FixedString Param, bool ConvertFirst>
int setter_entry(PyObject* self, PyObject* value, void*) {
  return outer_layer<int>(-1, [&]() -> int {
    if (value == nullptr) {
      PyErr(exc_AttributeError, "property has no deleter").restore();
      return -1;
    }
    using SA = SelfAccess<Cls, SelfParam<Fn>>;
    using V = ParamAt<Fn, 1>;
    std::optional<V> v;
    if (ConvertFirst && !convert_arg<V>(value, Param.view(), v)) return -1;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return -1;
    if (!ConvertFirst && !convert_arg<V>(value, Param.view(), v)) return -1;
    auto r = class_work<Cls>([&] { return Fn(SA::get(self), std::move(*v)); });
    if (!r) {
      std::move(r).error().restore();
      return -1;
    }
    return 0;
  });
}

// Rich comparison: a refused borrow is raised; an operand that does not
// convert makes the answer NotImplemented (an exception that passes through
// is raised).
template <class Cls, auto Fn>
PyObject* richcompare_entry(PyObject* self, PyObject* other, int op) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    using SA = SelfAccess<Cls, SelfParam<Fn>>;
    using O = ParamAt<Fn, 1>;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return nullptr;
    std::optional<O> o;
    if (!try_convert_arg<O>(other, o)) return refused_operand();
    return to_python(class_work<Cls>([&] { return Fn(SA::get(self), std::move(*o), op); }));
  });
}

template <auto Eq, class S = SelfParam<Eq>, class O = ParamAt<Eq, 1>>
struct EqualityOnly {
  static auto call(S self, O other, int) { return Eq(self, std::move(other)); }
};

// `==` through the body; `!=` negates the interpreter's `==` (so reflected
// and identity fallbacks count); orderings answer NotImplemented.
template <class Cls, auto Eq>
PyObject* equality_entry(PyObject* self, PyObject* other, int op) {
  if (op == Py_EQ) return richcompare_entry<Cls, &EqualityOnly<Eq>::call>(self, other, op);
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    if (op != Py_NE) return Py_NewRef(Py_NotImplemented);
    PyObject* equal = PyObject_RichCompare(self, other, Py_EQ);
    if (equal == nullptr) return nullptr;
    const int truth = PyObject_IsTrue(equal);
    Py_DECREF(equal);
    if (truth < 0) return nullptr;
    return Py_NewRef(truth ? Py_False : Py_True);
  });
}

// One attempt of a binary number slot: any refusal (not an instance, a
// refused borrow, an operand that does not convert) answers NotImplemented;
// an exception that passes through, and the TypeError of an instance never
// built, are raised (null). An in-place slot (`InPlace`) raises the refused
// borrow of its own object instead: `a += b` on an object in use is an
// error of `a`, not an operand `a` does not take.
template <class Cls, auto Fn, bool InPlace = false, class... Extra>
PyObject* binary_attempt(PyObject* self, PyObject* other, Extra... extra) {
  if (!PyObject_TypeCheck(self, Cls::type())) return Py_NewRef(Py_NotImplemented);
  using SA = SelfAccess<Cls, SelfParam<Fn>>;
  using O = ParamAt<Fn, 1>;
  BorrowGuard<SA::borrow> guard;
  if (!SA::take(self, guard, /*quiet=*/!InPlace)) return refused_operand();
  std::optional<O> o;
  if (!try_convert_arg<O>(other, o)) return refused_operand();
  return to_python(class_work<Cls>([&] { return Fn(SA::get(self), std::move(*o), extra...); }));
}

template <class Cls, auto Fwd, auto Refl>
PyObject* binary_entry(PyObject* lhs, PyObject* rhs) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    if constexpr (!std::is_same_v<decltype(Fwd), std::nullptr_t>) {
      PyObject* r = binary_attempt<Cls, Fwd>(lhs, rhs);
      if (r != Py_NotImplemented) return r;
      Py_DECREF(r);
    }
    if constexpr (!std::is_same_v<decltype(Refl), std::nullptr_t>) {
      return binary_attempt<Cls, Refl>(rhs, lhs);
    }
    return Py_NewRef(Py_NotImplemented);
  });
}

template <class Cls, auto Fwd, auto Refl>
PyObject* ternary_entry(PyObject* lhs, PyObject* rhs, PyObject* mod) {
  return outer_layer<PyObject*>(nullptr, [&]() -> PyObject* {
    if constexpr (!std::is_same_v<decltype(Fwd), std::nullptr_t>) {
      PyObject* r = binary_attempt<Cls, Fwd, false, PyObject*>(lhs, rhs, mod);
      if (r != Py_NotImplemented) return r;
      Py_DECREF(r);
    }
    if constexpr (!std::is_same_v<decltype(Refl), std::nullptr_t>) {
      return binary_attempt<Cls, Refl, false, PyObject*>(rhs, lhs, mod);
    }
    return Py_NewRef(Py_NotImplemented);
  });
}

template <class Cls, auto Fn>
PyObject* inplace_entry(PyObject* self, PyObject* other) {
  return outer_layer<PyObject*>(nullptr,
                                [&]() -> PyObject* { return binary_attempt<Cls, Fn, true>(self, other); });
}

template <class Cls, auto Fn>
PyObject* inplace_ternary_entry(PyObject* self, PyObject* other, PyObject* mod) {
  return outer_layer<PyObject*>(nullptr,
                                [&]() -> PyObject* {
                                  return binary_attempt<Cls, Fn, true, PyObject*>(self, other, mod);
                                });
}

template <auto Fn>
PyResult<PyRef> class_attr_entry() {
  auto r = normalized([] { return Fn(); });
  OV_TRY(r);
  using V = std::decay_t<decltype(*r)>;
  PyObject* obj = ToPy<V>::convert(std::move(*r));
  if (obj == nullptr) return PyErr::fetch();
  return PyRef::steal(obj);
}

template <class F>
void* as_slot(F* fn) {
  return reinterpret_cast<void*>(fn);
}

}  // namespace detail

// What the keys of `obj[key]` are: names (or other values), or positions.
enum class ItemKeys : std::uint8_t { Names, Indices };

template <class Cls>
struct Members {
  template <FixedString S, auto Fn>
  static Item method(const char* doc = nullptr) {
    return described<S, Fn, detail::Mode::Method>(METH_FASTCALL | METH_KEYWORDS, "$self", doc);
  }
  template <FixedString S, auto Fn>
  static Item static_method(const char* doc = nullptr) {
    return described<S, Fn, detail::Mode::Static>(METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "", doc);
  }
  template <FixedString S, auto Fn>
  static Item class_method(const char* doc = nullptr) {
    return described<S, Fn, detail::Mode::ClassMethod>(METH_FASTCALL | METH_KEYWORDS | METH_CLASS,
                                                        "$cls", doc);
  }
  // `__new__`; the class docstring carries the constructor's text signature.
  template <FixedString S, auto Fn>
  static Item constructor() {
    return slot_item(Py_tp_new, detail::as_slot(&detail::new_entry<Cls, S, Fn>));
  }
  template <FixedString S, auto Fn>
  static Item call() {
    return slot_item(Py_tp_call, detail::as_slot(&detail::call_entry<Cls, S, Fn>));
  }
  template <auto Fn>
  static Item getter(const char* name, const char* doc = nullptr) {
    Item item{Item::Kind::Getter};
    item.name = name;
    item.doc = doc != nullptr ? doc : "";
    item.fn = detail::as_slot(&detail::getter_entry<Cls, Fn>);
    return item;
  }
  // `Param` names the value in conversion notes.
  template <auto Fn, FixedString Param = "value", bool ConvertFirst = false>
  static Item setter(const char* name) {
    Item item{Item::Kind::Setter};
    item.name = name;
    item.fn = detail::as_slot(&detail::setter_entry<Cls, Fn, Param, ConvertFirst>);
    return item;
  }
  // A class attribute computed once, when the type is created.
  template <auto Fn>
  static Item class_attr(const char* name) {
    Item item{Item::Kind::ClassAttr};
    item.name = name;
    item.attr = &detail::class_attr_entry<Fn>;
    return item;
  }
  // __repr__, __str__, __iter__, __neg__, __invert__, __int__, ...: a slot
  // taking only the object and returning an object.
  template <int Slot, auto Fn>
  static Item unary() {
    return slot_item(Slot, detail::as_slot(&detail::unary_entry<Cls, Fn>));
  }
  template <auto Fn>
  static Item next() {
    return slot_item(Py_tp_iternext, detail::as_slot(&detail::next_entry<Cls, Fn>));
  }
  template <auto Fn>
  static Item len() {
    return slot_item(Py_mp_length,
                     detail::as_slot(&detail::integer_entry<Cls, Fn, Py_ssize_t, &detail::keep_size>));
  }
  template <auto Fn>
  static Item hash() {
    return slot_item(Py_tp_hash,
                     detail::as_slot(&detail::integer_entry<Cls, Fn, Py_hash_t, &detail::adjust_hash>));
  }
  template <auto Fn>
  static Item truth() {
    return slot_item(Py_nb_bool, detail::as_slot(&detail::integer_entry<Cls, Fn, int, &detail::keep_int>));
  }
  // `Param` names the operand in conversion notes.
  template <auto Fn, FixedString Param = "key">
  static Item contains() {
    return slot_item(Py_sq_contains, detail::as_slot(&detail::contains_entry<Cls, Fn, Param>));
  }
  // `obj[key]`. Keys are names unless the class says they are indices
  // (ItemKeys::Indices), which adds the sequence slot (Item::by_index).
  template <auto Fn, ItemKeys Keys = ItemKeys::Names>
  static Item getitem() {
    return keyed(slot_item(Py_mp_subscript, detail::as_slot(&detail::getitem_entry<Cls, Fn>)), Keys);
  }
  // Without `Del`, `del obj[key]` fails with NotImplementedError.
  template <auto Set, auto Del = nullptr, ItemKeys Keys = ItemKeys::Names>
  static Item setitem() {
    return keyed(slot_item(Py_mp_ass_subscript, detail::as_slot(&detail::setitem_entry<Cls, Set, Del>)), Keys);
  }
  // Body: (self, Other other, int op) for every comparison code.
  template <auto Fn>
  static Item richcompare() {
    return slot_item(Py_tp_richcompare, detail::as_slot(&detail::richcompare_entry<Cls, Fn>));
  }
  // Body: (self, Other other) for `==`; `!=` is the negation of the
  // interpreter's `==`, orderings are NotImplemented.
  template <auto Fn>
  static Item equality() {
    return slot_item(Py_tp_richcompare, detail::as_slot(&detail::equality_entry<Cls, Fn>));
  }
  // A binary number slot: `Fwd(self, rhs)` for `self op rhs`, `Refl(self, lhs)`
  // for `lhs op self`; either may be nullptr.
  template <int Slot, auto Fwd, auto Refl = nullptr>
  static Item binary() {
    return slot_item(Slot, detail::as_slot(&detail::binary_entry<Cls, Fwd, Refl>));
  }
  // `pow`: bodies receive the modulo argument (Py_None when absent) last.
  template <auto Fwd, auto Refl = nullptr>
  static Item power() {
    return slot_item(Py_nb_power, detail::as_slot(&detail::ternary_entry<Cls, Fwd, Refl>));
  }
  template <int Slot, auto Fn>
  static Item inplace() {
    return slot_item(Slot, detail::as_slot(&detail::inplace_entry<Cls, Fn>));
  }
  // `**=`: the body receives the modulo argument (Py_None when absent) last.
  template <auto Fn>
  static Item inplace_power() {
    return slot_item(Py_nb_inplace_power, detail::as_slot(&detail::inplace_ternary_entry<Cls, Fn>));
  }

 private:
  template <FixedString S, auto Fn, detail::Mode M>
  static Item described(int flags, std::string_view self_marker, const char* doc) {
    using Sg = Signature<S>;
    Item item{Item::Kind::Method};
    item.name = Sg::name.data();
    item.flags = flags;
    item.fn = detail::as_slot(&detail::vectorcall_entry<Cls, S, Fn, M>);
    item.doc = detail::method_doc(Sg::view.op, self_marker, Sg::view.params_text, doc);
    return item;
  }
  static Item slot_item(int slot, void* fn) {
    Item item{Item::Kind::Slot};
    item.slot = slot;
    item.fn = fn;
    return item;
  }
  static Item keyed(Item item, ItemKeys keys) {
    item.by_index = keys == ItemKeys::Indices;
    return item;
  }
};

// A module-level function's method record (static storage).
template <FixedString S, auto Fn>
PyMethodDef* module_function(int flags = METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
                             const char* doc = nullptr) {
  using Sg = Signature<S>;
  static const std::string text = detail::method_doc(Sg::view.op, "", Sg::view.params_text, doc);
  static PyMethodDef def{Sg::name.data(),
                         reinterpret_cast<PyCFunction>(
                             detail::as_slot(&detail::vectorcall_entry<void, S, Fn, detail::Mode::Static>)),
                         flags, text.c_str()};
  return &def;
}

}  // namespace ov::py
