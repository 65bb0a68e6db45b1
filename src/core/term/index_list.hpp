// IndexList: the variable list of a product term. Up to four indices live
// inline, so the keys of typical higher-order terms and the lists built by the
// product rules allocate nothing; a longer list owns a heap buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>

#include "fault/fault.hpp"

namespace ov::core {

class IndexList {
 public:
  static constexpr std::uint32_t kInline = 4;

  IndexList() noexcept : inline_{} {}
  explicit IndexList(std::span<const std::uint32_t> indices) : IndexList() { assign(indices); }
  IndexList(std::initializer_list<std::uint32_t> indices)
      : IndexList(std::span<const std::uint32_t>(indices.begin(), indices.size())) {}

  // `idx` n times.
  static IndexList repeated(std::uint32_t idx, std::size_t n) {
    IndexList l;
    l.reserve(checked_size(0, n));
    std::fill_n(l.data(), n, idx);
    l.size_ = static_cast<std::uint32_t>(n);
    return l;
  }

  IndexList(const IndexList& o) : IndexList() { assign(o.span()); }
  IndexList(IndexList&& o) noexcept : IndexList() { steal(o); }
  IndexList& operator=(const IndexList& o) {
    if (this != &o) {
      size_ = 0;
      assign(o.span());
    }
    return *this;
  }
  IndexList& operator=(IndexList&& o) noexcept {
    if (this != &o) {
      release();
      steal(o);
    }
    return *this;
  }
  ~IndexList() { release(); }

  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint32_t* data() const { return heap() ? heap_ : inline_; }
  std::uint32_t* data() { return heap() ? heap_ : inline_; }
  const std::uint32_t* begin() const { return data(); }
  const std::uint32_t* end() const { return data() + size_; }
  std::uint32_t* begin() { return data(); }
  std::uint32_t* end() { return data() + size_; }
  std::uint32_t operator[](std::uint32_t i) const { return data()[i]; }
  std::uint32_t back() const { return data()[size_ - 1]; }
  std::span<const std::uint32_t> span() const { return {data(), size_}; }
  operator std::span<const std::uint32_t>() const { return span(); }  // NOLINT: a list is a view

  void reserve(std::uint32_t n) {
    if (n > cap_) grow(n);
  }
  void push_back(std::uint32_t idx) {
    if (size_ == cap_) grow(size_ > kMax / 2 ? checked_size(size_, 1) : cap_ * 2);
    data()[size_++] = idx;
  }
  void append(std::span<const std::uint32_t> indices) {
    reserve(checked_size(size_, indices.size()));
    std::copy(indices.begin(), indices.end(), data() + size_);
    size_ += static_cast<std::uint32_t>(indices.size());
  }
  void pop_back() { --size_; }
  // Removes the entry at `pos`, keeping the order of the others.
  void erase_at(std::uint32_t pos) {
    std::uint32_t* d = data();
    std::copy(d + pos + 1, d + size_, d + pos);
    --size_;
  }
  void clear() { size_ = 0; }

  bool is_sorted() const { return std::is_sorted(begin(), end()); }
  void sort() { std::sort(begin(), end()); }

  friend bool operator==(const IndexList& a, const IndexList& b) {
    return std::ranges::equal(a.span(), b.span());
  }

 private:
  bool heap() const { return cap_ > kInline; }
  static constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

  // A length is 32 bits wide: a product with more factors than that is a
  // fault, never a wrapped size.
  static std::uint32_t checked_size(std::uint32_t size, std::size_t more) {
    if (more > kMax - size) fault("a product term has more than 4294967295 factors");
    return size + static_cast<std::uint32_t>(more);
  }
  void assign(std::span<const std::uint32_t> indices) {
    reserve(checked_size(0, indices.size()));
    std::copy(indices.begin(), indices.end(), data());
    size_ = static_cast<std::uint32_t>(indices.size());
  }
  void grow(std::uint32_t n) {
    auto* buf = new std::uint32_t[n];
    std::copy(begin(), end(), buf);
    release();
    heap_ = buf;
    cap_ = n;
  }
  void release() {
    if (heap()) delete[] heap_;
    cap_ = kInline;
  }
  void steal(IndexList& o) {
    size_ = o.size_;
    if (o.heap()) {
      heap_ = o.heap_;
      cap_ = o.cap_;
      o.cap_ = kInline;
    } else {
      std::copy(o.inline_, o.inline_ + o.size_, inline_);
    }
    o.size_ = 0;
  }

  std::uint32_t size_ = 0;
  std::uint32_t cap_ = kInline;
  union {
    std::uint32_t inline_[kInline];
    std::uint32_t* heap_;
  };
};

}  // namespace ov::core
