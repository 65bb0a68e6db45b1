// Boxed<T>: an optional T kept behind one pointer, for parts that most values
// made by the million never have: absent, it costs a pointer instead of a T.
// It reads like std::optional (has_value, operator bool, emplace, reset, ->,
// *, value, value_or, equality); copies are deep. Unlike an optional, a move
// hands the box's content over whole and leaves the source absent, and
// emplace builds the new value before it drops the old one (an argument that
// refers to the old value stays valid, and a throwing constructor leaves the
// old value in place).
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace ov::util {

template <class T>
class Boxed {
  template <class U>
  static constexpr bool kValueArg = !std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
                                    !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                    !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
                                    std::is_constructible_v<T, U&&>;

 public:
  using value_type = T;

  Boxed() noexcept = default;
  Boxed(std::nullopt_t) noexcept {}
  template <class U = T>
    requires kValueArg<U>
  Boxed(U&& value) : ptr_(new T(std::forward<U>(value))) {}
  template <class... Args>
  explicit Boxed(std::in_place_t, Args&&... args) : ptr_(new T(std::forward<Args>(args)...)) {}
  Boxed(const Boxed& o) : ptr_(o.ptr_ ? new T(*o.ptr_) : nullptr) {}
  Boxed(Boxed&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
  ~Boxed() { delete ptr_; }

  Boxed& operator=(const Boxed& o) {
    if (this == &o) return *this;
    if (!o.ptr_) {
      reset();
    } else if (ptr_) {
      *ptr_ = *o.ptr_;
    } else {
      ptr_ = new T(*o.ptr_);
    }
    return *this;
  }
  Boxed& operator=(Boxed&& o) noexcept {
    if (this != &o) {
      delete ptr_;
      ptr_ = std::exchange(o.ptr_, nullptr);
    }
    return *this;
  }
  Boxed& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  template <class U = T>
    requires kValueArg<U>
  Boxed& operator=(U&& value) {
    if (ptr_) {
      *ptr_ = std::forward<U>(value);
    } else {
      ptr_ = new T(std::forward<U>(value));
    }
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    T* fresh = new T(std::forward<Args>(args)...);
    delete ptr_;
    ptr_ = fresh;
    return *ptr_;
  }
  void reset() noexcept { delete std::exchange(ptr_, nullptr); }
  void swap(Boxed& o) noexcept { std::swap(ptr_, o.ptr_); }

  bool has_value() const noexcept { return ptr_ != nullptr; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  T* operator->() noexcept { return ptr_; }
  const T* operator->() const noexcept { return ptr_; }
  T& operator*() & noexcept { return *ptr_; }
  const T& operator*() const& noexcept { return *ptr_; }
  T&& operator*() && noexcept { return std::move(*ptr_); }

  T& value() & { return *checked(); }
  const T& value() const& { return *checked(); }
  T&& value() && { return std::move(*checked()); }
  template <class U>
  T value_or(U&& fallback) const& {
    return ptr_ ? *ptr_ : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const Boxed& a, const Boxed& b)
    requires std::equality_comparable<T>
  {
    return a.has_value() == b.has_value() && (!a.has_value() || *a.ptr_ == *b.ptr_);
  }
  friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a.has_value(); }
  template <class U>
    requires(!std::is_same_v<U, Boxed> && !std::is_same_v<U, std::nullopt_t>)
  friend bool operator==(const Boxed& a, const U& value) {
    return a.has_value() && *a.ptr_ == value;
  }

 private:
  T* checked() const {
    if (!ptr_) throw std::bad_optional_access();
    return ptr_;
  }

  T* ptr_ = nullptr;
};

}  // namespace ov::util
