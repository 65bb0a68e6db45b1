// Result<T>: a value or a CoreError. Errors in the core are values.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "error/core_error.hpp"
#include "fault/fault.hpp"

namespace ov {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(CoreError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    if (!ok()) fault("called value() on an error result: " + error().display());
    return std::get<0>(v_);
  }
  const T& value() const& {
    if (!ok()) fault("called value() on an error result: " + error().display());
    return std::get<0>(v_);
  }
  T&& value() && {
    if (!ok()) fault("called value() on an error result: " + error().display());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const CoreError& error() const& {
    if (ok()) fault("called error() on a success result");
    return std::get<1>(v_);
  }
  CoreError&& error() && {
    if (ok()) fault("called error() on a success result");
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, CoreError> v_;
};

// Result<void>: success or an error.
struct Unit {};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(CoreError error) : err_(std::make_unique<CoreError>(std::move(error))) {}  // NOLINT
  Result(const Result& o) : err_(o.err_ ? std::make_unique<CoreError>(*o.err_) : nullptr) {}
  Result(Result&&) noexcept = default;
  Result& operator=(Result&&) noexcept = default;
  Result& operator=(const Result& o) {
    err_ = o.err_ ? std::make_unique<CoreError>(*o.err_) : nullptr;
    return *this;
  }

  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  void value() const {
    if (err_) fault("called value() on an error result: " + err_->display());
  }
  const CoreError& error() const& {
    if (!err_) fault("called error() on a success result");
    return *err_;
  }
  CoreError&& error() && {
    if (!err_) fault("called error() on a success result");
    return std::move(*err_);
  }

 private:
  std::unique_ptr<CoreError> err_;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

}  // namespace ov

// Propagate an error: OV_TRY(expr) evaluates a Result<void>/Status;
// OV_ASSIGN(lhs, expr) unwraps a Result<T> into lhs.
#define OV_CONCAT_INNER(a, b) a##b
#define OV_CONCAT(a, b) OV_CONCAT_INNER(a, b)
#define OV_TRY(expr)                                            \
  do {                                                          \
    auto&& ov_try_result_ = (expr);                             \
    if (!ov_try_result_.ok()) return std::move(ov_try_result_).error(); \
  } while (0)
#define OV_ASSIGN_IMPL(tmp, lhs, expr)             \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return std::move(tmp).error();    \
  lhs = std::move(tmp).value()
#define OV_ASSIGN(lhs, expr) OV_ASSIGN_IMPL(OV_CONCAT(ov_assign_tmp_, __LINE__), lhs, expr)
