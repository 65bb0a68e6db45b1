// SortedTerms<Entry>: entries keyed by a 32-bit variable index (`Entry::idx`),
// read as one array in strictly ascending index order.
//
// Why not a plain sorted vector: inserting into the middle of one is O(n), and
// users build expressions of millions of terms in any order. Why not a hash
// map: every reader (iteration, evaluation, rendering, hashing, encoding)
// wants index order, and a sorted contiguous array is the fastest thing to
// walk and to binary-search. So writes take three roads:
//   - an index above every stored one is appended (O(1) amortised; building in
//     ascending order, the common case, never leaves this road);
//   - an index already stored is found by binary search and updated in place;
//   - any other index goes to a pending buffer with a hash index beside it
//     (O(1) amortised); small arrays take it directly instead, as a short move
//     costs less than the buffer.
// The next read merges the buffer into the array once (sort the buffer, then
// one linear merge: O(n + m log m)), so readers always see one sorted array.
// A container of one entry keeps it in place of the array, without an
// allocation: most expressions users make by the million are one term.
//
// Readers are const and may run concurrently under a shared lock held by the
// caller; the merge they may trigger is serialised by a small striped mutex
// table, and a reader that finds nothing pending pays one atomic load. Writers
// (non-const members) need exclusive access, as for any container.
//
// Spans and pointers from reads stay valid until the next write. A reference
// from a write (entry, find_mut) stays valid until the next call of any kind,
// since a read may merge the pending buffer it points into.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "util/index_map.hpp"

namespace ov::core {

namespace detail {
// The mutex that serialises the merge of the container at `owner`.
std::mutex& settle_mutex(const void* owner);
}  // namespace detail

template <typename Entry>
class SortedTerms {
 public:
  SortedTerms() = default;
  SortedTerms(const SortedTerms& o) { assign(o.entries()); }
  SortedTerms(SortedTerms&& o) noexcept
      : sorted_(std::move(o.sorted_)), pending_(o.take_pending()) {
    take_single(o);
  }
  SortedTerms& operator=(const SortedTerms& o) {
    if (this != &o) {
      auto view = o.entries();
      if (view.size() == 1) {
        Entry copy = view.front();
        clear();
        set_single(std::move(copy));
      } else {
        std::vector<Entry> copy(view.begin(), view.end());
        clear();
        sorted_ = std::move(copy);
      }
    }
    return *this;
  }
  SortedTerms& operator=(SortedTerms&& o) noexcept {
    if (this != &o) {
      delete take_pending();
      pending_.store(o.take_pending(), std::memory_order_relaxed);
      sorted_ = std::move(o.sorted_);
      has_single_ = false;
      take_single(o);
    }
    return *this;
  }
  ~SortedTerms() { delete pending_.load(std::memory_order_relaxed); }

  // ---- reads (merge pending inserts first, except size and empty) ----

  // All entries, ascending by index.
  std::span<const Entry> entries() const {
    if (has_single_) return {&single_, 1};
    settle();
    return sorted_;
  }
  // The number of entries, counted without merging: writers ask it on every
  // insert, and a merge there would make each out-of-order insert O(n).
  std::size_t size() const {
    if (has_single_) return 1;
    if (pending_.load(std::memory_order_acquire) == nullptr) return sorted_.size();
    std::lock_guard lock(detail::settle_mutex(this));
    const Pending* p = pending_.load(std::memory_order_relaxed);
    return sorted_.size() + (p ? p->items.size() : 0);
  }
  bool empty() const { return size() == 0; }
  // The entry of `idx`, or nullptr.
  const Entry* find(std::uint32_t idx) const {
    if (has_single_) return single_.idx == idx ? &single_ : nullptr;
    settle();
    auto it = lower(idx);
    return it != sorted_.end() && it->idx == idx ? &*it : nullptr;
  }

  // ---- writes ----

  // The entry of `idx`, or nullptr; merges nothing.
  Entry* find_mut(std::uint32_t idx) {
    if (has_single_) return single_.idx == idx ? &single_ : nullptr;
    if (!sorted_.empty() && idx <= sorted_.back().idx) {
      if (Entry* hit = near_hint(idx)) return hit;
      auto it = lower(idx);
      hint_ = static_cast<std::uint32_t>(it - sorted_.begin());
      if (it->idx == idx) return &*it;
    }
    Pending* p = pending_.load(std::memory_order_relaxed);
    return p ? p->find(idx) : nullptr;
  }

  // The entry of `idx`, inserted as Entry{idx, {}} when missing.
  Entry& entry(std::uint32_t idx) {
    if (has_single_) {
      if (single_.idx == idx) return single_;
      spill();
    }
    Pending* p = pending_.load(std::memory_order_relaxed);
    if (sorted_.capacity() == 0 && !p) {
      set_single(Entry{idx, {}});
      return single_;
    }
    if (sorted_.empty() || idx > sorted_.back().idx) {
      if (!p) return sorted_.emplace_back(Entry{idx, {}});
      if (idx > p->max_idx) return sorted_.emplace_back(Entry{idx, {}});
      if (Entry* e = p->find(idx)) return *e;
      return p->add(idx);
    }
    if (Entry* hit = near_hint(idx)) return *hit;
    auto it = lower(idx);
    hint_ = static_cast<std::uint32_t>(it - sorted_.begin());
    if (it->idx == idx) return *it;
    if (!p) {
      if (sorted_.size() * sizeof(Entry) <= kDirectInsertBytes) {
        return *sorted_.insert(it, Entry{idx, {}});
      }
      p = new Pending;
      pending_.store(p, std::memory_order_relaxed);
      return p->add(idx);
    }
    if (Entry* e = p->find(idx)) return *e;
    return p->add(idx);
  }

  // The merged array for in-place edits. Callers keep indices strictly
  // ascending (they may change values or drop entries).
  std::vector<Entry>& storage() {
    spill();
    settle();
    return sorted_;
  }
  // The merged entries for in-place edits of their values only.
  std::span<Entry> values_mut() {
    if (has_single_) return {&single_, 1};
    settle();
    return sorted_;
  }

  void reserve(std::size_t n) {
    spill();
    sorted_.reserve(n);
  }
  void clear() {
    delete take_pending();
    sorted_.clear();
    has_single_ = false;
    single_ = Entry{};
  }

 private:
  static constexpr std::size_t kDirectInsertBytes = 4096;

  struct Pending {
    std::vector<Entry> items;
    util::IndexMap<std::uint32_t, std::uint32_t> position;
    std::uint32_t max_idx = 0;

    Entry* find(std::uint32_t idx) {
      if (idx > max_idx) return nullptr;
      const std::uint32_t* pos = position.find_ptr(idx);
      return pos ? &items[*pos] : nullptr;
    }
    Entry& add(std::uint32_t idx) {
      position.emplace(idx, static_cast<std::uint32_t>(items.size()));
      max_idx = std::max(max_idx, idx);
      return items.emplace_back(Entry{idx, {}});
    }
  };

  typename std::vector<Entry>::const_iterator lower(std::uint32_t idx) const {
    return std::lower_bound(sorted_.begin(), sorted_.end(), idx,
                            [](const Entry& e, std::uint32_t i) { return e.idx < i; });
  }
  typename std::vector<Entry>::iterator lower(std::uint32_t idx) {
    return std::lower_bound(sorted_.begin(), sorted_.end(), idx,
                            [](const Entry& e, std::uint32_t i) { return e.idx < i; });
  }

  // A copy of `view`, its one entry in place when it has one.
  void assign(std::span<const Entry> view) {
    if (view.size() == 1) {
      set_single(view.front());
    } else {
      sorted_.assign(view.begin(), view.end());
    }
  }
  void set_single(Entry e) {
    single_ = std::move(e);
    has_single_ = true;
  }
  void take_single(SortedTerms& o) noexcept {
    if (!o.has_single_) return;
    set_single(std::move(o.single_));
    o.has_single_ = false;
    o.single_ = Entry{};
  }
  // Moves the entry kept in place into the array, which every write that
  // changes more than its value works on.
  void spill() {
    if (!has_single_) return;
    sorted_.reserve(2);
    sorted_.push_back(std::move(single_));
    has_single_ = false;
    single_ = Entry{};
    hint_ = 0;
  }

  // Writers own the container exclusively, so plain loads and stores do (an
  // atomic exchange would cost a locked instruction on every move).
  Pending* take_pending() {
    Pending* p = pending_.load(std::memory_order_relaxed);
    pending_.store(nullptr, std::memory_order_relaxed);
    return p;
  }

  // Sweeps that visit stored entries in ascending order (adding one sorted
  // list into another, products walked in index order) find the next entry
  // at or just after the previous one, without a binary search.
  Entry* near_hint(std::uint32_t idx) {
    if (hint_ < sorted_.size() && sorted_[hint_].idx == idx) return &sorted_[hint_];
    if (hint_ + 1 < sorted_.size() && sorted_[hint_ + 1].idx == idx) return &sorted_[++hint_];
    return nullptr;
  }

  void settle() const {
    if (pending_.load(std::memory_order_acquire) != nullptr) settle_slow();
  }
  void settle_slow() const {
    std::lock_guard lock(detail::settle_mutex(this));
    Pending* p = pending_.load(std::memory_order_relaxed);
    if (!p) return;  // another reader merged meanwhile
    auto by_idx = [](const Entry& a, const Entry& b) { return a.idx < b.idx; };
    std::sort(p->items.begin(), p->items.end(), by_idx);
    const std::size_t mid = sorted_.size();
    sorted_.reserve(mid + p->items.size());
    for (Entry& e : p->items) sorted_.push_back(std::move(e));
    if (mid != 0 && sorted_[mid - 1].idx > sorted_[mid].idx) {
      std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(mid),
                         sorted_.end(), by_idx);
    }
    pending_.store(nullptr, std::memory_order_release);
    delete p;
  }

  mutable std::vector<Entry> sorted_;
  mutable std::atomic<Pending*> pending_{nullptr};
  std::uint32_t hint_ = 0;  // position of the last entry found by a write
  bool has_single_ = false;  // the one entry is `single_`, the array is empty
  Entry single_{};
};

}  // namespace ov::core
