// Registration helpers next to Members:
//
//   guarded<&body>                   the body's allocation failures are raised as
//                                    MemoryError instead of an internal fault;
//   MembersExtra<Cls>::class_method  the text signature names the class "$cls";
//   MembersExtra<Cls>::contains<"varname", &body>
//                                    `x in obj` whose conversion failure names the
//                                    parameter (the generic slot says 'key').
#pragma once

#include <new>
#include <optional>
#include <tuple>
#include <utility>

#include "python/bind/members.hpp"

namespace ov::py {
namespace detail {

template <auto Fn, class Args = typename FnTraits<decltype(Fn)>::args>
struct Guarded;

template <auto Fn, class... A>
struct Guarded<Fn, std::tuple<A...>> {
  static WorkResult<Fn> call(A... args) {
    try {
      return normalized([&]() -> decltype(auto) { return Fn(std::forward<A>(args)...); });
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
      return PyErr::fetch();
    }
  }
};

template <class Cls, FixedString Param, auto Fn>
int contains_param_entry(PyObject* self, PyObject* key) {
  return outer_layer<int>(-1, [&]() -> int {
    using SA = SelfAccess<Cls, SelfParam<Fn>>;
    using K = ParamAt<Fn, 1>;
    BorrowGuard<SA::borrow> guard;
    if (!SA::take(self, guard)) return -1;
    std::optional<K> k;
    if (!convert_arg<K>(key, Param.view(), k)) return -1;
    auto r = work([&] { return Fn(SA::get(self), std::move(*k)); });
    if (!r) {
      std::move(r).error().restore();
      return -1;
    }
    return *r ? 1 : 0;
  });
}

}  // namespace detail

template <auto Fn>
inline constexpr auto guarded = &detail::Guarded<Fn>::call;

template <class Cls>
struct MembersExtra {
  template <FixedString S, auto Fn>
  static Item class_method(const char* doc = nullptr) {
    using Sg = Signature<S>;
    Item item = Members<Cls>::template class_method<S, Fn>(doc);
    item.doc = detail::method_doc(Sg::view.op, "$cls", Sg::view.params_text, doc);
    return item;
  }
  template <FixedString Param, auto Fn>
  static Item contains() {
    Item item{Item::Kind::Slot};
    item.slot = Py_sq_contains;
    item.fn = detail::as_slot(&detail::contains_param_entry<Cls, Param, Fn>);
    return item;
  }
};

}  // namespace ov::py
