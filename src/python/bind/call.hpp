// The inner layer's pieces shared by every entry point: access to the object
// an operation works on (with its borrow), argument conversion with the
// parameter note, and normalisation of what an operation body returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "error/result.hpp"
#include "python/bind/borrow.hpp"
#include "python/bind/class.hpp"
#include "python/bind/convert.hpp"
#include "python/bind/frame.hpp"
#include "python/bind/module_exceptions.hpp"

namespace ov::py {

// The object an operation works on, when the body needs the Python object as
// well as its payload. Self<const P> borrows shared, Self<P> exclusively.
template <class P>
struct Self {
  PyObject* obj;
  P& value;
};

template <class>
inline constexpr bool kAlwaysFalse = false;

template <class Cls>
struct ToPy<New<Cls>> {
  static PyObject* convert(New<Cls>&& made) {
    auto obj = Cls::create(std::move(made.payload));
    if (!obj) {
      std::move(obj).error().restore();
      return nullptr;
    }
    return obj->release();
  }
};

namespace detail {

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using ret = R;
  using args = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

template <class Tuple>
struct TailOf;
template <class H, class... T>
struct TailOf<std::tuple<H, T...>> {
  using type = std::tuple<T...>;
};
template <>
struct TailOf<std::tuple<>> {
  using type = std::tuple<>;
};

template <class Tuple, class T>
struct FirstIs : std::false_type {};
template <class H, class... Rest, class T>
struct FirstIs<std::tuple<H, Rest...>, T> : std::is_same<H, T> {};

// How a body's first parameter receives the object.
template <class Cls, class S>
struct SelfAccess {
  using P = typename Cls::payload_type;
  static constexpr Borrow borrow = [] {
    if constexpr (std::is_same_v<S, const P&> || std::is_same_v<S, Self<const P>>) {
      return Borrow::Shared;
    } else if constexpr (std::is_same_v<S, P&> || std::is_same_v<S, Self<P>>) {
      return Borrow::Exclusive;
    } else if constexpr (std::is_same_v<S, PyObject*>) {
      return Borrow::None;
    } else {
      static_assert(kAlwaysFalse<S>, "first parameter: const P&, P&, Self<const P>, Self<P> or PyObject*");
      return Borrow::None;
    }
  }();
  static S get(PyObject* obj) {
    if constexpr (std::is_same_v<S, PyObject*>) {
      return obj;
    } else if constexpr (std::is_reference_v<S>) {
      return Cls::payload(obj);
    } else {
      return S{obj, Cls::payload(obj)};
    }
  }
  // Takes the borrow; on refusal sets RuntimeError unless `quiet`. An object
  // whose payload was never built is refused whatever the borrow, with
  // TypeError even when `quiet`: no operation of its class applies to it.
  static bool take(PyObject* obj, BorrowGuard<borrow>& guard, bool quiet = false) {
    if (!Cls::built(obj)) {
      not_initialized(obj).restore();
      return false;
    }
    if constexpr (borrow == Borrow::None) {
      return true;
    } else {
      if (BorrowGuard<borrow>::take(Cls::borrow_flag(obj), guard)) return true;
      if (!quiet) runtime_error(BorrowGuard<borrow>::refusal()).restore();
      return false;
    }
  }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Converts one bound argument (null when the caller left it out).
template <class T>
struct ArgConv {
  static constexpr bool nullable = false;
  static PyResult<T> convert(PyObject* obj) { return FromPy<T>::convert(obj); }
};
template <>
struct ArgConv<PyObject*> {
  static constexpr bool nullable = true;
  static PyResult<PyObject*> convert(PyObject* obj) { return obj; }
};
// Absent and None alike give nullopt.
template <class T>
struct ArgConv<std::optional<T>> {
  static constexpr bool nullable = true;
  static PyResult<std::optional<T>> convert(PyObject* obj) {
    if (obj == nullptr || obj == Py_None) return std::optional<T>();
    OV_ASSIGN(auto v, FromPy<T>::convert(obj));
    return std::optional<T>(std::move(v));
  }
};

// The error with the note "while processing '{param}'" added.
PyErr with_note(PyErr err, std::string_view param);

// "op($self, params)\n--\n\n" followed by the doc.
std::string method_doc(std::string_view op, std::string_view self_marker, std::string_view params,
                       const char* doc);

template <class T>
bool convert_arg(PyObject* obj, std::string_view param, std::optional<T>& out) {
  auto r = ArgConv<T>::convert(obj);
  if (!r) {
    with_note(std::move(r).error(), param).restore();
    return false;
  }
  out.emplace(std::move(*r));
  return true;
}

// Same as convert_arg, but the failure is dropped (operands of binary slots
// and comparisons answer NotImplemented instead, see refused_operand); one
// that passes through is raised instead.
template <class T>
bool try_convert_arg(PyObject* obj, std::optional<T>& out) {
  auto r = ArgConv<T>::convert(obj);
  if (!r) {
    if (r.error().passes_through()) std::move(r).error().restore();
    return false;
  }
  out.emplace(std::move(*r));
  return true;
}

// The answer for an operand try_convert_arg refused (or an object the borrow
// refused quietly): NotImplemented, or null with the exception raised.
inline PyObject* refused_operand() { return PyErr_Occurred() ? nullptr : Py_NewRef(Py_NotImplemented); }

template <class R>
struct Normal {
  using value = R;
};
template <class T>
struct Normal<PyResult<T>> {
  using value = T;
};
template <class T>
struct Normal<ov::Result<T>> {
  using value = T;
};
template <>
struct Normal<ov::Result<void>> {
  using value = Unit;
};
template <>
struct Normal<void> {
  using value = Unit;
};

// Calls `f` and turns what it returns into a PyResult; core errors become
// their Python exceptions here, inside the capture.
template <class F>
auto normalized(F&& f) {
  using R = std::invoke_result_t<F>;
  using V = typename Normal<R>::value;
  if constexpr (std::is_void_v<R>) {
    f();
    return PyResult<Unit>(Unit{});
  } else if constexpr (std::is_same_v<R, PyResult<V>>) {
    return f();
  } else if constexpr (std::is_same_v<R, ov::Result<void>>) {
    R r = f();
    if (!r.ok()) return PyResult<Unit>(error_to_pyerr(std::move(r).error()));
    return PyResult<Unit>(Unit{});
  } else if constexpr (std::is_same_v<R, ov::Result<V>>) {
    R r = f();
    if (!r.ok()) return PyResult<V>(error_to_pyerr(std::move(r).error()));
    return PyResult<V>(std::move(r).value());
  } else {
    return PyResult<V>(f());
  }
}

// Runs the core work under the capture; the result is a PyResult.
template <class F>
auto work(F&& f) {
  return run_work([&] { return normalized(f); });
}

template <class Cls>
constexpr bool plain_frame() {
  if constexpr (std::is_void_v<Cls>) {
    return false;
  } else {
    return Cls::info.plain_frame;
  }
}

// The work of an operation of `Cls`, in the frame its class asks for.
template <class Cls, class F>
auto class_work(F&& f) {
  if constexpr (plain_frame<Cls>()) {
    return normalized(f);
  } else {
    return work(f);
  }
}

template <class V>
PyObject* to_python(PyResult<V>&& r) {
  if (!r) {
    std::move(r).error().restore();
    return nullptr;
  }
  return ToPy<V>::convert(std::move(*r));
}

}  // namespace detail
}  // namespace ov::py
