// Insertion-ordered hash maps and sets.
//
// IndexMap keeps its entries in one contiguous store in insertion order and
// finds them through an open-addressing table (Robin Hood probing, backward
// shift deletion, load factor at most 3/4) whose buckets hold the entry's
// slot in the store and 32 bits of its hash. The store may begin with a dead
// prefix: the live entries are the slots [front_, store size), and the
// position of an entry is its slot minus front_.
//
// Removal kinds:
//   `shift_remove` / `erase` keep the order of the remaining entries: the
//     shorter side of the store moves one slot towards the hole (the entries
//     before it move right and the live range starts one slot later, or the
//     entries after it move left), and only the buckets of the moved entries
//     are re-pointed. Removing from either end is O(1) amortized; from the
//     middle it costs the distance to the nearer end.
//   `swap_remove` / `unordered_erase` move the last entry into the hole, O(1).
// The dead prefix is dropped (the live entries move to slot 0) once it is
// longer than the live range, or when the store would grow or be rehashed:
// the move is paid for by the removals that made the prefix.
//
// Invariants: every live slot has exactly one bucket; dead slots hold
// moved-from entries and no bucket; hashes_[s] is the stored hash of slot s.
// Iterators and references are invalidated by any insertion or removal.
// Iteration, equality (==, in order), copies and moves see the live entries
// only, so nothing outside can tell a dead prefix from none.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <tsl/ordered_set.h>

#include "util/hash.hpp"

namespace ov::util {

template <typename K>
struct DefaultEq {
  using type = std::equal_to<K>;
};
template <>
struct DefaultEq<std::string> {
  using type = StringEq;
};

template <typename K, typename V, typename Hash = KeyedHash<K>,
          typename Eq = typename DefaultEq<K>::type>
class IndexMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using hasher = Hash;
  using key_equal = Eq;

 private:
  template <bool Const>
  class Iter {
    using Entry = std::pair<K, V>;
    using Ptr = std::conditional_t<Const, const Entry*, Entry*>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::contiguous_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    // As with the keys, entries are read-only through `*it`; `value()`
    // gives the mutable value.
    using reference = const Entry&;
    using pointer = const Entry*;
    using element_type = const Entry;

    Iter() = default;
    explicit Iter(Ptr p) : p_(p) {}
    template <bool C = Const, typename = std::enable_if_t<C>>
    Iter(const Iter<false>& other) : p_(other.p_) {}  // NOLINT: iterator to const_iterator

    const K& key() const { return p_->first; }
    std::conditional_t<Const, const V&, V&> value() const { return p_->second; }
    reference operator*() const { return *p_; }
    pointer operator->() const { return p_; }
    reference operator[](difference_type n) const { return p_[n]; }

    Iter& operator++() { ++p_; return *this; }
    Iter operator++(int) { Iter t = *this; ++p_; return t; }
    Iter& operator--() { --p_; return *this; }
    Iter operator--(int) { Iter t = *this; --p_; return t; }
    Iter& operator+=(difference_type n) { p_ += n; return *this; }
    Iter& operator-=(difference_type n) { p_ -= n; return *this; }
    friend Iter operator+(Iter it, difference_type n) { return it += n; }
    friend Iter operator+(difference_type n, Iter it) { return it += n; }
    friend Iter operator-(Iter it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.p_ - b.p_; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.p_ == b.p_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.p_ <=> b.p_; }

   private:
    friend class IndexMap;
    template <bool>
    friend class Iter;
    Ptr p_ = nullptr;
  };

 public:
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  IndexMap() = default;
  explicit IndexMap(std::size_t capacity) { reserve(capacity); }
  IndexMap(std::initializer_list<value_type> init) {
    reserve(init.size());
    for (const value_type& v : init) insert(v);
  }

  // A copy keeps the hash keys and the order, and drops the dead prefix.
  IndexMap(const IndexMap& other)
      : hash_(other.hash_), eq_(other.eq_), buckets_(other.buckets_),
        entries_(other.entries_.begin() + other.front_, other.entries_.end()),
        hashes_(other.hashes_.begin() + other.front_, other.hashes_.end()),
        threshold_(other.threshold_) {
    if (other.front_ > 0) shift_bucket_slots(other.front_);
  }
  IndexMap(IndexMap&& other) noexcept
      : hash_(other.hash_), eq_(other.eq_), buckets_(std::move(other.buckets_)),
        entries_(std::move(other.entries_)), hashes_(std::move(other.hashes_)),
        front_(other.front_), threshold_(other.threshold_) {
    other.forget_storage();
  }
  IndexMap& operator=(const IndexMap& other) {
    if (this != &other) {
      IndexMap copy(other);
      swap(copy);
    }
    return *this;
  }
  IndexMap& operator=(IndexMap&& other) noexcept {
    if (this != &other) {
      hash_ = other.hash_;
      eq_ = other.eq_;
      buckets_ = std::move(other.buckets_);
      entries_ = std::move(other.entries_);
      hashes_ = std::move(other.hashes_);
      front_ = other.front_;
      threshold_ = other.threshold_;
      other.forget_storage();
    }
    return *this;
  }
  ~IndexMap() = default;

  void swap(IndexMap& other) noexcept {
    using std::swap;
    swap(hash_, other.hash_);
    swap(eq_, other.eq_);
    buckets_.swap(other.buckets_);
    entries_.swap(other.entries_);
    hashes_.swap(other.hashes_);
    swap(front_, other.front_);
    swap(threshold_, other.threshold_);
  }
  friend void swap(IndexMap& a, IndexMap& b) noexcept { a.swap(b); }

  // ---- size and iteration ----
  std::size_t size() const { return entries_.size() - front_; }
  bool empty() const { return size() == 0; }
  static constexpr std::size_t max_size() { return kEmpty / 2; }
  std::size_t bucket_count() const { return buckets_.size(); }

  iterator begin() { return iterator(entries_.data() + front_); }
  iterator end() { return iterator(entries_.data() + entries_.size()); }
  const_iterator begin() const { return const_iterator(entries_.data() + front_); }
  const_iterator end() const { return const_iterator(entries_.data() + entries_.size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  iterator nth(std::size_t pos) { return begin() + static_cast<difference_type>(pos); }
  const_iterator nth(std::size_t pos) const { return begin() + static_cast<difference_type>(pos); }

  // The live entries in order.
  std::span<const value_type> values_container() const {
    return {entries_.data() + front_, size()};
  }
  const value_type& front() const { return entries_[front_]; }
  const value_type& back() const { return entries_.back(); }

  // The entry at a position in insertion order (position < size()).
  const value_type& at_position(std::size_t pos) const { return entries_[front_ + pos]; }
  V& value_at_position(std::size_t pos) { return entries_[front_ + pos].second; }

  // ---- lookup ----
  template <typename Q>
  iterator find(const Q& key) {
    const std::uint32_t slot = slot_of(key);
    return slot == kEmpty ? end() : iterator(entries_.data() + slot);
  }
  template <typename Q>
  const_iterator find(const Q& key) const {
    const std::uint32_t slot = slot_of(key);
    return slot == kEmpty ? end() : const_iterator(entries_.data() + slot);
  }
  template <typename Q>
  bool contains(const Q& key) const {
    return slot_of(key) != kEmpty;
  }
  template <typename Q>
  std::size_t count(const Q& key) const {
    return contains(key) ? 1 : 0;
  }
  // Pointer to the value under `key`, or nullptr. Never inserts.
  template <typename Q>
  V* find_ptr(const Q& key) {
    const std::uint32_t slot = slot_of(key);
    return slot == kEmpty ? nullptr : &entries_[slot].second;
  }
  template <typename Q>
  const V* find_ptr(const Q& key) const {
    const std::uint32_t slot = slot_of(key);
    return slot == kEmpty ? nullptr : &entries_[slot].second;
  }
  // Position of `key` in insertion order, or -1.
  template <typename Q>
  std::ptrdiff_t index_of(const Q& key) const {
    const std::uint32_t slot = slot_of(key);
    return slot == kEmpty ? -1 : static_cast<std::ptrdiff_t>(slot - front_);
  }
  template <typename Q>
  V& at(const Q& key) {
    V* v = find_ptr(key);
    if (!v) throw std::out_of_range("no entry for the key");
    return *v;
  }
  template <typename Q>
  const V& at(const Q& key) const {
    const V* v = find_ptr(key);
    if (!v) throw std::out_of_range("no entry for the key");
    return *v;
  }

  // ---- insertion (appends; an existing key keeps its entry and place) ----
  std::pair<iterator, bool> insert(const value_type& v) {
    return insert_with(v.first, [&] { entries_.push_back(v); });
  }
  std::pair<iterator, bool> insert(value_type&& v) {
    return insert_with(v.first, [&] { entries_.push_back(std::move(v)); });
  }
  template <typename P, typename = std::enable_if_t<std::is_constructible_v<value_type, P&&>>>
  std::pair<iterator, bool> insert(P&& v) {
    return emplace(std::forward<P>(v));
  }
  template <typename It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }
  template <typename... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    return insert(value_type(std::forward<Args>(args)...));
  }
  template <typename Q, typename... Args>
  std::pair<iterator, bool> try_emplace(Q&& key, Args&&... args) {
    return insert_with(key, [&] {
      entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<Q>(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
    });
  }
  template <typename Q, typename M>
  std::pair<iterator, bool> insert_or_assign(Q&& key, M&& obj) {
    auto r = try_emplace(std::forward<Q>(key), std::forward<M>(obj));
    if (!r.second) r.first.value() = std::forward<M>(obj);
    return r;
  }
  // Bulk insertion: the same map as try_emplace(key, value) for each entry
  // of `entries` in order, followed by assigning the value to the entry
  // found when the key was present (in the map, or earlier in `entries`).
  // Precondition: `hashes[i]` is key_hash(entries[i].first) (a wrong one is
  // not detected, and lookups of that key would miss). The table grows at
  // most once and each entry is placed from its given hash, so the keys can
  // be hashed elsewhere (on several threads). Into an empty map the vector
  // itself becomes the store; otherwise its entries are moved in once.
  // Throws std::invalid_argument when the lengths differ.
  void append_hashed(std::vector<value_type>&& entries, std::span<const std::uint32_t> hashes) {
    if (hashes.size() != entries.size()) throw std::invalid_argument("one hash per entry");
    if (entries.empty()) return;
    if (entries.size() > max_size() - size()) throw std::length_error("the map is full");
    const std::size_t want = buckets_for(size() + entries.size());
    if (want > buckets_.size()) rehash_to(want);  // before the new entries join the store
    const std::size_t first = entries_.size();
    if (first == 0) {
      entries_ = std::move(entries);
      hashes_.assign(hashes.begin(), hashes.end());
    } else {
      entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                      std::make_move_iterator(entries.end()));
      hashes_.insert(hashes_.end(), hashes.begin(), hashes.end());
    }
    // The new entries close up over the repeated ones as they are placed;
    // `to` is the slot of the next one kept.
    std::size_t to = first;
    for (std::size_t from = first; from < entries_.size(); ++from) {
      const std::uint32_t h = hashes_[from];
      const Probe p = probe(h, entries_[from].first);
      if (p.slot != kEmpty) {
        entries_[p.slot].second = std::move(entries_[from].second);
        continue;
      }
      if (to != from) {
        entries_[to] = std::move(entries_[from]);
        hashes_[to] = h;
      }
      place(p.i, p.d, Bucket{static_cast<std::uint32_t>(to), h});
      ++to;
    }
    entries_.erase(entries_.begin() + static_cast<difference_type>(to), entries_.end());
    hashes_.resize(to);
  }
  // The hash append_hashed takes for `key`. Only reads the map.
  template <typename Q>
  std::uint32_t key_hash(const Q& key) const {
    return hash32(key);
  }

  V& operator[](const K& key) { return try_emplace(key).first.value(); }
  V& operator[](K&& key) { return try_emplace(std::move(key)).first.value(); }

  // ---- removal ----
  template <typename Q>
  bool shift_remove(const Q& key) {
    const std::uint32_t slot = slot_of(key);
    if (slot == kEmpty) return false;
    remove_slot_in_order(slot);
    return true;
  }
  template <typename Q>
  bool swap_remove(const Q& key) {
    const std::uint32_t slot = slot_of(key);
    if (slot == kEmpty) return false;
    remove_slot_by_swap(slot);
    return true;
  }
  void shift_remove_position(std::size_t pos) { remove_slot_in_order(slot_at(pos)); }

  template <typename Q>
  std::size_t erase(const Q& key) {
    return shift_remove(key) ? 1 : 0;
  }
  // Removes in order; returns the entry that followed the removed one.
  iterator erase(const_iterator it) {
    const std::size_t pos = position_of(it);
    remove_slot_in_order(slot_at(pos));
    return nth(pos);
  }
  iterator erase(iterator it) { return erase(const_iterator(it)); }
  template <typename Q>
  std::size_t unordered_erase(const Q& key) {
    return swap_remove(key) ? 1 : 0;
  }
  void pop_back() { remove_slot_in_order(static_cast<std::uint32_t>(entries_.size() - 1)); }

  void clear() {
    entries_.clear();
    hashes_.clear();
    front_ = 0;
    std::fill(buckets_.begin(), buckets_.end(), Bucket{});
  }

  // Room for `n` entries without rehashing or growing the store.
  void reserve(std::size_t n) {
    if (front_ > 0) compact();
    entries_.reserve(n);
    hashes_.reserve(n);
    const std::size_t want = buckets_for(n);
    if (want > buckets_.size()) rehash_to(want);
  }

  hasher hash_function() const { return hash_; }
  key_equal key_eq() const { return eq_; }

  friend bool operator==(const IndexMap& a, const IndexMap& b) {
    return std::ranges::equal(a.values_container(), b.values_container());
  }

 private:
  struct Bucket {
    std::uint32_t slot = kEmpty;
    std::uint32_t hash = 0;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  static constexpr std::size_t kMinBuckets = 16;

  std::size_t mask() const { return buckets_.size() - 1; }
  std::size_t next(std::size_t i) const { return (i + 1) & mask(); }
  std::size_t distance(std::size_t i, std::uint32_t hash) const { return (i - hash) & mask(); }
  template <typename Q>
  std::uint32_t hash32(const Q& key) const {
    return static_cast<std::uint32_t>(hash_(key));
  }
  std::uint32_t slot_at(std::size_t pos) const { return static_cast<std::uint32_t>(front_ + pos); }
  std::size_t position_of(const_iterator it) const {
    return static_cast<std::size_t>(it.p_ - (entries_.data() + front_));
  }

  // The slot under `key`, or kEmpty. (The probe reads the table and store
  // through locals: the key comparison is an opaque call, after which
  // members would be loaded again.)
  template <typename Q>
  std::uint32_t slot_of(const Q& key) const {
    if (buckets_.empty()) return kEmpty;  // none allocated yet
    return probe(hash32(key), key).slot;
  }

  // The search for `key` (of hash h) in an allocated table: `slot` is its
  // slot, or kEmpty when absent, and then bucket i at distance d is where a
  // new entry of that key goes.
  struct Probe {
    std::size_t i;
    std::size_t d;
    std::uint32_t slot;
  };
  template <typename Q>
  Probe probe(std::uint32_t h, const Q& key) const {
    const Bucket* buckets = buckets_.data();
    const value_type* entries = entries_.data();
    const std::size_t m = buckets_.size() - 1;
    std::size_t i = h & m;
    for (std::size_t d = 0;; ++d, i = (i + 1) & m) {
      const Bucket b = buckets[i];
      if (b.slot == kEmpty || d > ((i - b.hash) & m)) return {i, d, kEmpty};
      if (b.hash == h && eq_(key, entries[b.slot].first)) return {i, d, b.slot};
    }
  }

  // The bucket that holds a live slot.
  std::size_t bucket_of_slot(std::uint32_t slot) const {
    std::size_t i = hashes_[slot] & mask();
    while (buckets_[i].slot != slot) i = next(i);
    return i;
  }

  // Robin Hood placement starting at bucket i, `d` away from the home.
  void place(std::size_t i, std::size_t d, Bucket cur) {
    for (;; i = next(i), ++d) {
      Bucket& b = buckets_[i];
      if (b.slot == kEmpty) {
        b = cur;
        return;
      }
      const std::size_t bd = distance(i, b.hash);
      if (bd < d) {
        std::swap(b, cur);
        d = bd;
      }
    }
  }

  // Backward shift deletion.
  void erase_bucket(std::size_t i) {
    for (std::size_t j = next(i); buckets_[j].slot != kEmpty && distance(j, buckets_[j].hash) > 0;
         i = j, j = next(j)) {
      buckets_[i] = buckets_[j];
    }
    buckets_[i] = Bucket{};
  }

  template <typename Q, typename Append>
  std::pair<iterator, bool> insert_with(const Q& key, Append&& append) {
    const std::uint32_t h = hash32(key);
    Probe p{0, 0, kEmpty};
    if (!buckets_.empty()) {
      p = probe(h, key);
      if (p.slot != kEmpty) return {iterator(entries_.data() + p.slot), false};
    }
    if (size() >= max_size()) throw std::length_error("the map is full");
    bool moved = false;
    if (size() >= threshold_) {
      rehash_to(std::max(kMinBuckets, buckets_.size() * 2));
      moved = true;
    } else if (front_ > 0 && entries_.size() == entries_.capacity()) {
      compact();  // instead of carrying the dead prefix into a larger store
    }
    if (hashes_.size() == hashes_.capacity()) hashes_.reserve(std::max<std::size_t>(8, hashes_.size() * 2));
    append();
    hashes_.push_back(h);
    const Bucket cur{static_cast<std::uint32_t>(entries_.size() - 1), h};
    if (moved) {
      place(h & mask(), 0, cur);
    } else {
      place(p.i, p.d, cur);
    }
    return {iterator(entries_.data() + cur.slot), true};
  }

  void remove_slot_in_order(std::uint32_t slot) {
    erase_bucket(bucket_of_slot(slot));
    const std::size_t before = slot - front_;
    const std::size_t after = entries_.size() - 1 - slot;
    if (before < after) {
      // The entries before the hole move one slot right, nearest first.
      for (std::uint32_t s = slot; s > front_; --s) buckets_[bucket_of_slot(s - 1)].slot = s;
      { [[maybe_unused]] value_type gone = std::move(entries_[slot]); }  // frees it now, not at compaction
      std::move_backward(entries_.begin() + front_, entries_.begin() + slot, entries_.begin() + slot + 1);
      std::copy_backward(hashes_.begin() + front_, hashes_.begin() + slot, hashes_.begin() + slot + 1);
      ++front_;
      if (front_ == entries_.size()) {
        entries_.clear();
        hashes_.clear();
        front_ = 0;
      } else if (front_ > size()) {
        compact();
      }
    } else {
      for (std::size_t s = slot + 1; s < entries_.size(); ++s) {
        buckets_[bucket_of_slot(static_cast<std::uint32_t>(s))].slot = static_cast<std::uint32_t>(s - 1);
      }
      entries_.erase(entries_.begin() + slot);
      hashes_.erase(hashes_.begin() + slot);
      if (entries_.size() == front_) {
        entries_.clear();
        hashes_.clear();
        front_ = 0;
      }
    }
  }

  void remove_slot_by_swap(std::uint32_t slot) {
    const auto last = static_cast<std::uint32_t>(entries_.size() - 1);
    if (slot == last) {
      remove_slot_in_order(slot);
      return;
    }
    erase_bucket(bucket_of_slot(slot));
    buckets_[bucket_of_slot(last)].slot = slot;
    entries_[slot] = std::move(entries_.back());
    hashes_[slot] = hashes_.back();
    entries_.pop_back();
    hashes_.pop_back();
  }

  // Moves the live entries to slot 0.
  void compact() {
    if (front_ == 0) return;
    entries_.erase(entries_.begin(), entries_.begin() + front_);
    hashes_.erase(hashes_.begin(), hashes_.begin() + front_);
    shift_bucket_slots(front_);
    front_ = 0;
  }
  void shift_bucket_slots(std::uint32_t by) {
    for (Bucket& b : buckets_) {
      if (b.slot != kEmpty) b.slot -= by;
    }
  }

  static std::size_t buckets_for(std::size_t n) {
    std::size_t count = kMinBuckets;
    while (count / 4 * 3 < n) count *= 2;
    return count;
  }

  void rehash_to(std::size_t count) {
    std::vector<Bucket> fresh(count);
    if (front_ > 0) {  // the new table is filled from the live entries, at slot 0
      entries_.erase(entries_.begin(), entries_.begin() + front_);
      hashes_.erase(hashes_.begin(), hashes_.begin() + front_);
      front_ = 0;
    }
    buckets_.swap(fresh);
    threshold_ = static_cast<std::uint32_t>(std::min<std::size_t>(count / 4 * 3, max_size()));
    for (std::size_t s = 0; s < entries_.size(); ++s) {
      place(hashes_[s] & mask(), 0, Bucket{static_cast<std::uint32_t>(s), hashes_[s]});
    }
  }

  void forget_storage() {
    buckets_.clear();
    entries_.clear();
    hashes_.clear();
    front_ = 0;
    threshold_ = 0;
  }

  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
  std::vector<Bucket> buckets_;     // a power of two in size, or empty
  std::vector<value_type> entries_;  // dead prefix [0, front_), live entries after it
  std::vector<std::uint32_t> hashes_;
  std::uint32_t front_ = 0;
  std::uint32_t threshold_ = 0;  // entries allowed before the table doubles
};

template <typename K, typename Hash = KeyedHash<K>, typename Eq = typename DefaultEq<K>::type>
class IndexSet
    : public tsl::ordered_set<K, Hash, Eq, std::allocator<K>, std::vector<K>, std::uint32_t> {
  using Base = tsl::ordered_set<K, Hash, Eq, std::allocator<K>, std::vector<K>, std::uint32_t>;

 public:
  using Base::Base;
  IndexSet() : Base() {}
};

}  // namespace ov::util
