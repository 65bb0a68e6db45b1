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
//   - any other index goes to a pending buffer (O(1) amortised); small arrays
//     take it directly instead, as a short move costs less than the buffer.
// The next read of the whole (entries, size) merges the buffer into the
// array once (sort the buffer, then one linear merge: O(n + m log m)), so such
// readers always see one sorted array. A point read (with_entry) finds the
// stored entry and what waits for its index without a merge (see below), so
// that reads between out-of-order writes cost about O(log n) each, not the
// whole container.
//
// The buffer comes in two forms. Additions of a number (`add_to`, for entries
// with a `bias`) only append to a log, one item per addition, with no lookup:
// a hash probe per out-of-order term would miss the cache on every one. The
// merge sorts the log stably and folds each index's items in the order they
// came (onto the array's entry for an index the array holds), so every entry
// gets the very sums that adding term by term gives. Once a log exists, an
// addition searches nothing: binary searches of an array that outgrows the
// cache miss on every step. The writer folds the log in place (sorted, one
// item per index, the array's indices taken out) each time it has doubled
// since the last fold, which keeps its memory within twice the entries it
// holds. A fold sorts only the items added since the last one and merges them
// into what that fold left, so each item is sorted once and the merges cost
// O(1) amortised per item. A write that wants a reference into
// the buffer (`entry`, `find_mut`) turns the log into the indexed form first:
// folded items with a hash index beside them.
// A point read of a log looks the index up in the log's sums: a hash map of
// the value of every index the log holds, as the merge will make it. The
// first read makes them from the folded items; each read then takes in the
// additions that came since the last one, each summed onto its index's value
// in the order they came (from the array's entry for an index the array
// holds), as the fold will, so a read gives the very bits that the merged
// entry will hold. The sums cost a hash probe per addition, and only once
// something has read one term: from then on a fold first takes in what the
// reads have not, since it spends those additions. A read that would take in
// more additions than the store holds entries merges the log instead, which
// costs about as much and leaves the reads after it nothing to do.
// A container of one entry keeps it in place of the array, without an
// allocation: most expressions users make by the million are one term.
//
// Readers are const and may run concurrently under a shared lock held by the
// caller; the merge they may trigger, and a point read while something is
// pending, are serialised by a small striped mutex table, and a reader that
// finds nothing pending pays one atomic load. Each kind of entry has a table
// of its own: a point read of a store of rows calls its function with the
// row store's mutex held when the row waits in the buffer, and the row's own
// reads take a mutex of the other table (a row store's before its rows',
// never the other way). Writers (non-const members) need exclusive access,
// as for any container.
//
// Spans from reads of the whole stay valid until the next write; the entry a
// point read hands its function, only for that call. A reference from a write
// (entry, find_mut) stays valid until the next call of any kind, since a read
// may merge the pending buffer it points into.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "core/term/sort_by_idx.hpp"
#include "util/index_map.hpp"

namespace ov::core {

namespace detail {
// The mutex that serialises the merge of the container at `owner`, from the
// table of its kind of entry. Merges and point reads of what waits are rare
// next to other reads, so a few shared mutexes serve every container without
// a mutex in each of them.
template <typename Entry>
std::mutex& settle_mutex(const void* owner) {
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<const void*>{}(owner) / alignof(std::max_align_t) % stripes.size()];
}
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

  // ---- reads (merge pending inserts first, except size of an indexed buffer,
  // empty and the point read with_entry) ----

  // All entries, ascending by index.
  std::span<const Entry> entries() const {
    if (has_single_) return {&single_, 1};
    settle();
    return sorted_;
  }
  // The number of entries. An indexed buffer is counted without merging; a
  // log, whose items may repeat an index, is merged first (writers that only
  // need a bound ask stored_bound instead).
  std::size_t size() const {
    if (has_single_) return 1;
    if (pending_.load(std::memory_order_acquire) == nullptr) return sorted_.size();
    std::lock_guard lock(settle_mutex());
    const Pending* p = pending_.load(std::memory_order_relaxed);
    if (p && p->logged) settle_locked();
    p = pending_.load(std::memory_order_relaxed);
    return sorted_.size() + (p ? p->items.size() : 0);
  }
  // A buffer always holds an item, so this needs no merge.
  bool empty() const {
    return !has_single_ && sorted_.empty() && pending_.load(std::memory_order_acquire) == nullptr;
  }
  // f(entry of `idx`, or nullptr when there is none), and what f returns.
  // A point read: O(log n) plus the additions that came since the last read
  // (O(1) each), merging nothing but a log that gained more of them than the
  // store holds entries. The entry handed to f may be a copy made for the
  // call (the stored value with the waiting additions summed onto it in the
  // order they came: the bits the merged entry will hold), and f may run with
  // this container's mutex held: f keeps no pointer and reads nothing but
  // the entry.
  template <typename F>
  auto with_entry(std::uint32_t idx, F&& f) const -> decltype(f(static_cast<const Entry*>(nullptr))) {
    if (has_single_) return f(single_.idx == idx ? &single_ : nullptr);
    if (pending_.load(std::memory_order_acquire) == nullptr) return f(stored_find(idx));
    std::lock_guard lock(settle_mutex());
    Pending* p = pending_.load(std::memory_order_relaxed);
    if (!p) return f(stored_find(idx));  // another reader merged meanwhile
    if constexpr (kLoggable) {
      if (p->logged) {
        if (!worth_summing(*p)) {
          settle_locked();
          return f(stored_find(idx));
        }
        if (const double* sum = log_sums(*p).find_ptr(idx)) {
          Entry e{idx, {}};
          e.bias = *sum;
          return f(&e);
        }
        return f(stored_find(idx));  // an entry of the array that the log leaves alone
      }
    }
    if (const Entry* e = stored_find(idx)) return f(e);
    return f(p->find(idx));
  }

  // ---- writes ----

  // The entry of `idx`, or nullptr; merges nothing.
  Entry* find_mut(std::uint32_t idx) {
    if (has_single_) return single_.idx == idx ? &single_ : nullptr;
    Pending* p = indexed_pending();
    if (!sorted_.empty() && idx <= sorted_.back().idx) {
      if (Entry* hit = near_hint(idx)) return hit;
      auto it = lower(idx);
      hint_ = static_cast<std::uint32_t>(it - sorted_.begin());
      if (it->idx == idx) return &*it;
    }
    return p ? p->find(idx) : nullptr;
  }

  // The entry of `idx`, inserted as Entry{idx, {}} when missing.
  Entry& entry(std::uint32_t idx) {
    Pending* p = indexed_pending();
    if (Entry* e = stored_entry(idx)) return *e;
    if (!p) {
      p = new Pending;
      pending_.store(p, std::memory_order_relaxed);
    }
    if (Entry* e = p->find(idx)) return *e;
    return p->add(idx);
  }

  // entry(idx).bias = c + entry(idx).bias, with an index that would wait in
  // the buffer appended to the log instead; once there is a log, every index
  // but one above all others goes there, without a search of the array.
  void add_to(std::uint32_t idx, double c)
    requires requires(Entry e) { e.bias = 0.0; }
  {
    if (Pending* p = pending_.load(std::memory_order_relaxed); p && p->logged) {
      add_logged<true>(*p, idx, c);
      return;
    }
    if (Entry* e = stored_entry(idx)) {
      e->bias = c + e->bias;
      return;
    }
    Pending* p = pending_.load(std::memory_order_relaxed);
    if (!p) {
      p = new Pending;
      p->logged = true;
      pending_.store(p, std::memory_order_relaxed);
    }
    if (!p->logged) {
      Entry* e = p->find(idx);
      if (!e) e = &p->add(idx);
      e->bias = c + e->bias;
      return;
    }
    log_add(*p, idx, c);
  }

  // add_to for every entry of a list whose bias `skip` does not refuse, in
  // list order; once there is a log, without a call per entry.
  template <typename Skip>
  void add_to_each(std::span<const Entry> terms, Skip skip)
    requires requires(Entry e) { e.bias = 0.0; }
  {
    auto it = terms.begin();
    for (; it != terms.end(); ++it) {
      const Pending* p = pending_.load(std::memory_order_relaxed);
      if (p && p->logged) break;
      if (!skip(it->bias)) add_to(it->idx, it->bias);
    }
    if (it == terms.end()) return;
    Pending& p = *pending_.load(std::memory_order_relaxed);
    for (; it != terms.end(); ++it) {
      if (!skip(it->bias)) add_logged<true>(p, it->idx, it->bias);
    }
  }

  // add_to for one term of a run, except that a log it adds to waits for the
  // run's end_run() to be folded (once, if it has reached its length for
  // folding), so that the log may meanwhile hold the run's length.
  void add_to_in_run(std::uint32_t idx, double c)
    requires requires(Entry e) { e.bias = 0.0; }
  {
    if (Pending* p = pending_.load(std::memory_order_relaxed); p && p->logged) {
      add_logged<false>(*p, idx, c);
      return;
    }
    add_to(idx, c);
  }
  void end_run() {
    if (Pending* p = pending_.load(std::memory_order_relaxed); p && p->logged) fold_if_due(*p);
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

  // At least size(), counted without merging: what a writer choosing between
  // strategies may ask on every insert.
  std::size_t stored_bound() const {
    if (has_single_) return 1;
    const Pending* p = pending_.load(std::memory_order_relaxed);
    return sorted_.size() + (p ? p->items.size() : 0);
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
  // A log shorter than this is not folded by the writer: folding a few items
  // at a time would cost more than it saves.
  static constexpr std::size_t kLogFoldItems = 4096;
  static constexpr bool kLoggable = requires(Entry e) { e.bias = 0.0; };
  // The value of each index a log holds, as its merge will make it, with
  // the log's first `taken` items summed in (see the top).
  struct LogSums {
    util::IndexMap<std::uint32_t, double> value;
    std::size_t taken = 0;
  };

  struct Pending {
    std::vector<Entry> items;
    util::IndexMap<std::uint32_t, std::uint32_t> position;  // empty for a log
    std::uint32_t max_idx = 0;
    bool logged = false;  // items are additions, an index possibly repeated
    std::size_t fold_at = kLogFoldItems;  // the log's length that folds it
    std::size_t folded = 0;  // the log's first items, as the last fold left them
    std::unique_ptr<LogSums> sums;  // made by the first point read of a log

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

  // The first entry whose index is not below idx. Halving without a branch on
  // the comparison: out-of-order indices make that branch a coin toss, and
  // its mispredictions cost more than the search itself. `Prefetch` asks for
  // both entries the next step may read while this one waits for its own: a
  // search of an array past the cache (a point read) then waits for about
  // half as many misses one after another.
  template <bool Prefetch = false, typename It>
  static It lower_in(It first, std::size_t n, std::uint32_t idx) {
    if (n == 0) return first;
    while (n > 1) {
      const std::size_t half = n / 2;
      if constexpr (Prefetch) {
        __builtin_prefetch(&first[half / 2]);
        __builtin_prefetch(&first[half + half / 2]);
      }
      first += (first[half].idx < idx) ? static_cast<std::ptrdiff_t>(half) : 0;
      n -= half;
    }
    return first + (first->idx < idx);
  }
  // lower_in over [first, last), searched from `first` outwards: O(log d)
  // steps for an answer d entries on, which keeps a sweep of ascending
  // indices over a longer array linear.
  template <typename It>
  static It gallop(It first, It last, std::uint32_t idx) {
    const auto n = static_cast<std::size_t>(last - first);
    std::size_t lo = 0;
    std::size_t step = 1;
    while (step <= n && first[step - 1].idx < idx) {
      lo = step;
      step *= 2;
    }
    const std::size_t hi = std::min(step, n);
    return lower_in(first + static_cast<std::ptrdiff_t>(lo), hi - lo, idx);
  }
  // The first entry of [first, last) whose index is not below idx, for an
  // answer that is usually a step or two on: the steps are counted eight at a
  // time rather than taken one by one, whose exit a branch cannot predict.
  template <typename It>
  static It skip_below(It first, It last, std::uint32_t idx) {
    while (last - first >= 8) {
      std::size_t below = 0;
      for (int k = 0; k < 8; ++k) below += first[k].idx < idx;
      first += static_cast<std::ptrdiff_t>(below);
      if (below < 8) return first;
    }
    while (first != last && first->idx < idx) ++first;
    return first;
  }
  typename std::vector<Entry>::const_iterator lower(std::uint32_t idx) const {
    return lower_in(sorted_.cbegin(), sorted_.size(), idx);
  }
  typename std::vector<Entry>::iterator lower(std::uint32_t idx) {
    return lower_in(sorted_.begin(), sorted_.size(), idx);
  }
  // The array's entry of idx, or nullptr.
  const Entry* stored_find(std::uint32_t idx) const {
    auto it = lower_in<true>(sorted_.cbegin(), sorted_.size(), idx);
    return it != sorted_.end() && it->idx == idx ? &*it : nullptr;
  }

  std::mutex& settle_mutex() const { return detail::settle_mutex<Entry>(this); }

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

  // The entry of `idx` when it is stored, or is placed in the array now (a
  // new single entry, an append above every index, a short move into a small
  // array); nullptr when it belongs in the buffer.
  Entry* stored_entry(std::uint32_t idx) {
    if (has_single_) {
      if (single_.idx == idx) return &single_;
      spill();
    }
    Pending* p = pending_.load(std::memory_order_relaxed);
    if (sorted_.capacity() == 0 && !p) {
      set_single(Entry{idx, {}});
      return &single_;
    }
    if (sorted_.empty() || idx > sorted_.back().idx) {
      if (!p || idx > p->max_idx) return &sorted_.emplace_back(Entry{idx, {}});
      return nullptr;
    }
    if (Entry* hit = near_hint(idx)) return hit;
    auto it = lower(idx);
    hint_ = static_cast<std::uint32_t>(it - sorted_.begin());
    if (it->idx == idx) return &*it;
    if (!p && sorted_.size() * sizeof(Entry) <= kDirectInsertBytes) return &*sorted_.insert(it, Entry{idx, {}});
    return nullptr;
  }

  // add_to while the buffer is a log: an index above every stored one and
  // every logged one is appended to the array, any other logged (and the log
  // folded when due, with `Fold`).
  template <bool Fold>
  void add_logged(Pending& p, std::uint32_t idx, double c) {
    if (idx > p.max_idx && (sorted_.empty() || idx > sorted_.back().idx)) {
      Entry& e = sorted_.emplace_back(Entry{idx, {}});
      e.bias = c + e.bias;
      return;
    }
    log_add<Fold>(p, idx, c);
  }

  template <bool Fold = true>
  void log_add(Pending& p, std::uint32_t idx, double c) {
    p.items.push_back(Entry{idx, c});
    p.max_idx = std::max(p.max_idx, idx);
    if constexpr (Fold) fold_if_due(p);
  }
  // Folds a log that has reached its length for folding, and sets the next.
  void fold_if_due(Pending& p) {
    if (p.items.size() < p.fold_at) return;
    fold_log(p);
    p.fold_at = std::max(kLogFoldItems, 2 * p.items.size());
  }

  // The buffer in its indexed form (a log is folded first), or nullptr.
  Pending* indexed_pending() {
    Pending* p = pending_.load(std::memory_order_relaxed);
    if constexpr (kLoggable) {
      if (p && p->logged) {
        p->sums.reset();
        fold_log(*p);
        p->logged = false;
        for (std::size_t i = 0; i < p->items.size(); ++i) {
          p->position.emplace(p->items[i].idx, static_cast<std::uint32_t>(i));
        }
      }
    }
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

  // Whether a point read of the log `p` should bring its sums up to date
  // rather than merge the log: not when more items are to be taken in (the
  // folded ones too, while there are no sums) than the array and the folded
  // items hold.
  bool worth_summing(const Pending& p) const {
    const std::size_t taken = p.sums ? p.sums->taken : 0;
    return p.items.size() - taken <= sorted_.size() + p.folded;
  }
  // The log's sums, made when missing and brought up to date. Under the
  // container's mutex, or by a writer.
  const util::IndexMap<std::uint32_t, double>& log_sums(Pending& p) const {
    if (!p.sums) {
      p.sums = std::make_unique<LogSums>();
      p.sums->value.reserve(p.items.size());
    }
    LogSums& sums = *p.sums;
    for (; sums.taken < p.items.size(); ++sums.taken) {
      const Entry& item = p.items[sums.taken];
      auto [it, fresh] = sums.value.try_emplace(item.idx, Entry{}.bias);
      if (sums.taken < p.folded) {  // a folded item: its value, which the array does not hold
        it.value() = item.bias;
        continue;
      }
      if (fresh) {
        if (const Entry* stored = stored_find(item.idx)) it.value() = stored->bias;
      }
      it.value() = item.bias + it.value();
    }
    return sums.value;
  }

  void settle() const {
    if (pending_.load(std::memory_order_acquire) != nullptr) settle_slow();
  }
  void settle_slow() const {
    std::lock_guard lock(settle_mutex());
    settle_locked();
  }
  // The merge, under the container's settle mutex.
  void settle_locked() const {
    Pending* p = pending_.load(std::memory_order_relaxed);
    if (!p) return;  // another reader merged meanwhile
    if constexpr (kLoggable) {
      if (p->logged) {
        settle_log(*p);
      } else {
        settle_indexed(*p);
      }
    } else {
      settle_indexed(*p);
    }
    pending_.store(nullptr, std::memory_order_release);
    delete p;
  }
  // Settles an indexed buffer (one item per index, none in the array): sorted,
  // appended and merged with the array.
  void settle_indexed(Pending& p) const {
    auto by_idx = [](const Entry& a, const Entry& b) { return a.idx < b.idx; };
    if constexpr (kLoggable) {
      detail::sort_by_idx(std::span<Entry>(p.items));
    } else {
      std::sort(p.items.begin(), p.items.end(), by_idx);
    }
    const std::size_t mid = sorted_.size();
    sorted_.reserve(mid + p.items.size());
    for (Entry& e : p.items) sorted_.push_back(std::move(e));
    if (mid != 0 && sorted_[mid - 1].idx > sorted_[mid].idx) {
      std::inplace_merge(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(mid),
                         sorted_.end(), by_idx);
    }
  }

  // Sorts the log's items added since the last fold (from `folded` on),
  // stably, in `scratch` (room for as many) or in room of its own when that is
  // null. The log stays what it was: the same items, in another order.
  void sort_new(Pending& p, Entry* scratch) const {
    const std::span<Entry> fresh(p.items.begin() + static_cast<std::ptrdiff_t>(p.folded), p.items.end());
    if (scratch) {
      detail::sort_by_idx(fresh, scratch);
    } else {
      detail::sort_by_idx(fresh);
    }
  }

  // Folds the sorted items of sort_new: takes each index's additions in the
  // order they came, as adding term by term would (bias = c + bias each),
  // onto the log's folded item for the index, else the array's entry, else
  // one new item that starts as Entry{idx, {}} and is written to `added`.
  // Returns the number of new items, ascending by index and held by neither
  // the folded items nor the array; the items from `folded` on are then
  // spent. `added` may be those very items (items.data() + folded): a new
  // item is written after the additions it takes are read, and never past
  // them. Allocates nothing.
  std::size_t fold_new(Pending& p, Entry* added) const {
    std::vector<Entry>& items = p.items;
    const std::size_t folded = p.folded;
    std::size_t added_n = 0;
    auto prior = items.begin();
    const auto prior_end = items.begin() + static_cast<std::ptrdiff_t>(folded);
    auto stored = sorted_.begin();
    for (std::size_t i = folded; i < items.size();) {
      const std::uint32_t idx = items[i].idx;
      prior = skip_below(prior, prior_end, idx);
      Entry* target;
      if (prior != prior_end && prior->idx == idx) {
        target = &*prior;
      } else {
        stored = gallop(stored, sorted_.end(), idx);
        if (stored != sorted_.end() && stored->idx == idx) {
          target = &*stored;
        } else {
          Entry first{idx, {}};
          first.bias = items[i++].bias + first.bias;
          target = &added[added_n];
          added[added_n++] = first;
        }
      }
      for (; i < items.size() && items[i].idx == idx; ++i) target->bias = items[i].bias + target->bias;
    }
    return added_n;
  }

  // Folds the log in place: the new items of fold_new are merged in from the
  // back. The log is left sorted, one item per index, none of them in the
  // array, and the next fold sorts only what comes after it. (The array
  // meanwhile only gains entries above every index of the log.)
  void fold_log(Pending& p) const {
    std::vector<Entry>& items = p.items;
    const std::size_t folded = p.folded;
    if (folded == items.size()) return;
    if (p.sums) log_sums(p);  // what the reads have not taken in yet, before it is spent
    // One room serves the sort as its working space, then holds the new items.
    detail::Scratch<Entry> room(items.size() - folded);
    sort_new(p, room.data());
    const std::size_t added_n = fold_new(p, room.data());
    const Entry* const added = room.data();
    items.resize(folded + added_n);
    merge_from_back(items.data(), folded, added, added_n);
    p.folded = items.size();
    if (p.sums) p.sums->taken = p.folded;  // they held every item the fold spent
  }

  // Merges the `n` sorted entries at `from` into the `kept` sorted entries at
  // `base`, which has room for both, from the back: base's entries move up in
  // place, never onto one not yet read. The lists interleave at random, so
  // each step picks its source by value rather than by a branch.
  static void merge_from_back(Entry* base, std::size_t kept, const Entry* from, std::size_t n) {
    std::size_t k = kept + n;
    while (kept > 0 && n > 0) {
      const Entry* source[2] = {&from[n - 1], &base[kept - 1]};
      const std::size_t take_kept = base[kept - 1].idx > from[n - 1].idx;
      base[--k] = *source[take_kept];
      kept -= take_kept;
      n -= 1 - take_kept;
    }
    std::copy(from, from + n, base);
  }

  // Settles a log into the array in one pass: the array's entries, the log's
  // folded items and the new items of fold_new (three lists without an index
  // in common) are merged from the back into the array, grown to hold them
  // all, so that the array is the one list read where it is written. The new
  // items are gathered in place of the spent ones, so that nothing beside
  // the log and the array is held while the array grows. The array grows
  // after the sort and before anything else changes (a failed allocation
  // leaves the log holding what it held), to room for every item of the log;
  // room the merge leaves unused (indices repeated among the newer items) is
  // handed back when it is more than a quarter of the entries.
  void settle_log(Pending& p) const {
    const std::size_t folded = p.folded;
    sort_new(p, nullptr);
    const bool grown = sorted_.capacity() < sorted_.size() + p.items.size();
    sorted_.reserve(sorted_.size() + p.items.size());
    Entry* const added = p.items.data() + folded;
    const std::size_t added_n = fold_new(p, added);
    const Entry* const prior = p.items.data();
    std::size_t a = sorted_.size();
    std::size_t b = folded;
    std::size_t c = added_n;
    sorted_.resize(a + b + c);
    Entry* const out = sorted_.data();
    std::size_t k = sorted_.size();
    // Keys are idx + 1, so that a spent array counts as 0, below every key.
    auto array_key = [&] { return a > 0 ? std::uint64_t{out[a - 1].idx} + 1 : 0; };
    while (b > 0 && c > 0) {
      const std::uint64_t kb = std::uint64_t{prior[b - 1].idx} + 1;
      const std::uint64_t kc = std::uint64_t{added[c - 1].idx} + 1;
      const std::uint64_t ka = array_key();
      const std::size_t log_pick = kb > kc;  // 1: the folded item, 0: the new one
      const std::size_t pick = ka > (log_pick ? kb : kc) ? 2 : log_pick;
      const Entry* source[3] = {&added[c - 1], &prior[b - 1], a > 0 ? &out[a - 1] : out};
      out[--k] = *source[pick];
      a -= pick == 2;
      b -= pick == 1;
      c -= pick == 0;
    }
    // One of the log's lists is left, to merge with the array's rest.
    merge_from_back(out, a, b > 0 ? prior : added, b > 0 ? b : c);
    if (grown && sorted_.capacity() - sorted_.size() > sorted_.size() / 4) sorted_.shrink_to_fit();
  }

  mutable std::vector<Entry> sorted_;
  mutable std::atomic<Pending*> pending_{nullptr};
  std::uint32_t hint_ = 0;  // position of the last entry found by a write
  bool has_single_ = false;  // the one entry is `single_`, the array is empty
  Entry single_{};
};

}  // namespace ov::core
