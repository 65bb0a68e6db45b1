// Sorting term entries by their variable index (`Entry::idx`), stably, and
// the working room the sort and the term store's merges take.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace ov::core::detail {

// Room for n entries whose slots are written before they are read: entries
// that copy as plain bytes get raw storage, with nothing written to it first.
template <typename Entry>
class Scratch {
 public:
  explicit Scratch(std::size_t n) : n_(n), data_(std::allocator<Entry>().allocate(n)) {
    if constexpr (!kRaw) std::uninitialized_value_construct_n(data_, n);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if constexpr (!kRaw) std::destroy_n(data_, n_);
    std::allocator<Entry>().deallocate(data_, n_);
  }
  Entry* data() const { return data_; }

 private:
  static constexpr bool kRaw = std::is_trivially_copyable_v<Entry>;  // (its destructor is trivial too)
  std::size_t n_;
  Entry* data_;
};

// Sorts by `idx`, stably: a least-significant-digit radix sort of 11-bit
// digits, skipping a digit that every key shares (the high digits of indices
// below 2^22); shorter lists take a comparison sort. `scratch` (at least as
// long as `items`) is working room, left holding nothing of use.
template <typename Entry>
void sort_by_idx(std::span<Entry> items, Entry* scratch) {
  const std::size_t n = items.size();
  if (n < 2048) {
    if (n > 32) {
      std::stable_sort(items.begin(), items.end(), [](const Entry& a, const Entry& b) { return a.idx < b.idx; });
      return;
    }
    for (std::size_t i = 1; i < n; ++i) {
      Entry e = std::move(items[i]);
      std::size_t j = i;
      for (; j > 0 && items[j - 1].idx > e.idx; --j) items[j] = std::move(items[j - 1]);
      items[j] = std::move(e);
    }
    return;
  }
  constexpr unsigned kBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  constexpr int kDigits = 3;  // 33 bits cover an index
  std::vector<std::size_t> counts(kBuckets * kDigits, 0);
  for (const Entry& e : items) {
    for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + ((e.idx >> (d * kBits)) & (kBuckets - 1))];
  }
  Entry* from = items.data();
  Entry* to = scratch;
  for (int d = 0; d < kDigits; ++d) {
    std::size_t* count = &counts[d * kBuckets];
    const unsigned shift = d * kBits;
    if (count[(from->idx >> shift) & (kBuckets - 1)] == n) continue;
    std::size_t start = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) start += std::exchange(count[b], start);
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i].idx >> shift) & (kBuckets - 1)]++] = std::move(from[i]);
    std::swap(from, to);
  }
  if (from != items.data()) std::move(from, from + n, items.data());
}

template <typename Entry>
void sort_by_idx(std::span<Entry> items) {
  if (items.size() < 2048) return sort_by_idx(items, static_cast<Entry*>(nullptr));
  Scratch<Entry> scratch(items.size());
  sort_by_idx(items, scratch.data());
}

}  // namespace ov::core::detail
