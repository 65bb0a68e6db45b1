// BasicResult<T, E>: a value of T or an error of E. Every result of the code
// base is one of these: Result<T> (the core's, E = CoreError) here, and the
// framework's, the blob readers' and the Python layer's beside their error
// types. Errors in the core are values.
//
// Invariants: a result holds exactly one side. Taking the side it does not
// hold (value() or * on an error, error() on a value) is a fault, never
// undefined behaviour. An error of a type that converts to E, and a result
// over the same T whose error converts to E, convert to a BasicResult<T, E>.
//
// BasicResult<void, E> is success or an error; success holds no storage for
// the error. Unit is the value of a result that has nothing to say on success.
#pragma once

#include <cassert>
#include <concepts>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "error/core_error.hpp"
#include "fault/fault.hpp"

namespace ov {

struct Unit {};

namespace detail {

// The fault of taking the value of a failed result: with the error's text
// when the error can tell it.
template <typename E>
[[noreturn]] void value_of_error(const E& error) {
  if constexpr (requires { { error.display() } -> std::convertible_to<std::string>; }) {
    fault("called value() on an error result: " + std::string(error.display()));
  } else {
    fault("called value() on an error result");
  }
}

[[noreturn]] inline void error_of_value() { fault("called error() on a success result"); }

}  // namespace detail

template <typename T, typename E>
class [[nodiscard]] BasicResult {
 public:
  using value_type = T;
  using error_type = E;

  BasicResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  BasicResult(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  template <typename G>
    requires(!std::same_as<std::remove_cvref_t<G>, E> && std::convertible_to<G, E> &&
             !std::convertible_to<G, T>)
  BasicResult(G&& error) : v_(std::in_place_index<1>, E(std::forward<G>(error))) {}  // NOLINT
  template <typename G>
    requires(!std::same_as<G, E> && std::convertible_to<G, E>)
  BasicResult(BasicResult<T, G> other)  // NOLINT
      : v_(other.ok() ? Variant(std::in_place_index<0>, std::move(other).value())
                      : Variant(std::in_place_index<1>, E(std::move(other).error()))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    if (!ok()) detail::value_of_error(std::get<1>(v_));
    return std::get<0>(v_);
  }
  const T& value() const& {
    if (!ok()) detail::value_of_error(std::get<1>(v_));
    return std::get<0>(v_);
  }
  T&& value() && {
    if (!ok()) detail::value_of_error(std::get<1>(v_));
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    if (ok()) detail::error_of_value();
    return std::get<1>(v_);
  }
  const E& error() const& {
    if (ok()) detail::error_of_value();
    return std::get<1>(v_);
  }
  E&& error() && {
    if (ok()) detail::error_of_value();
    return std::get<1>(std::move(v_));
  }

 private:
  using Variant = std::variant<T, E>;
  Variant v_;
};

template <typename E>
class [[nodiscard]] BasicResult<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  BasicResult() = default;
  BasicResult(E error) : err_(std::make_unique<E>(std::move(error))) {}  // NOLINT
  BasicResult(const BasicResult& o) : err_(o.err_ ? std::make_unique<E>(*o.err_) : nullptr) {}
  BasicResult(BasicResult&&) noexcept = default;
  BasicResult& operator=(BasicResult&&) noexcept = default;
  BasicResult& operator=(const BasicResult& o) {
    err_ = o.err_ ? std::make_unique<E>(*o.err_) : nullptr;
    return *this;
  }

  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  void value() const {
    if (err_) detail::value_of_error(*err_);
  }
  E& error() & {
    if (!err_) detail::error_of_value();
    return *err_;
  }
  const E& error() const& {
    if (!err_) detail::error_of_value();
    return *err_;
  }
  E&& error() && {
    if (!err_) detail::error_of_value();
    return std::move(*err_);
  }

 private:
  std::unique_ptr<E> err_;
};

template <typename T>
using Result = BasicResult<T, CoreError>;
using Status = Result<void>;

inline Status ok_status() { return Status(); }

}  // namespace ov

// Pass an error up, for every BasicResult: OV_TRY(expr) returns the error of
// a failed result from the calling function; OV_ASSIGN(lhs, expr) does the
// same and otherwise moves the value into lhs (a declaration or a variable).
// The expression may hold commas (template arguments).
#define OV_CONCAT_INNER(a, b) a##b
#define OV_CONCAT(a, b) OV_CONCAT_INNER(a, b)
#define OV_TRY(...)                                                     \
  do {                                                                  \
    auto&& ov_try_result_ = (__VA_ARGS__);                              \
    if (!ov_try_result_.ok()) return std::move(ov_try_result_).error(); \
  } while (0)
#define OV_ASSIGN_IMPL(tmp, lhs, expr)          \
  auto tmp = (expr);                            \
  if (!tmp.ok()) return std::move(tmp).error(); \
  lhs = std::move(tmp).value()
#define OV_ASSIGN(lhs, ...) OV_ASSIGN_IMPL(OV_CONCAT(ov_assign_tmp_, __LINE__), lhs, (__VA_ARGS__))
