// Insertion-ordered hash maps and sets: open addressing over an index table,
// entries in one dense vector in insertion order. Two removal kinds:
// `shift_remove` keeps the order of the remaining entries (O(n)),
// `swap_remove` moves the last entry into the hole (O(1)).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>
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
class IndexMap
    : public tsl::ordered_map<K, V, Hash, Eq, std::allocator<std::pair<K, V>>,
                              std::vector<std::pair<K, V>>, std::uint32_t> {
  using Base = tsl::ordered_map<K, V, Hash, Eq, std::allocator<std::pair<K, V>>,
                                std::vector<std::pair<K, V>>, std::uint32_t>;

 public:
  using Base::Base;
  IndexMap() : Base() {}

  // Pointer to the value under `key`, or nullptr. Never inserts.
  template <typename Q>
  V* find_ptr(const Q& key) {
    auto it = this->find(key);
    return it == this->end() ? nullptr : &it.value();
  }
  template <typename Q>
  const V* find_ptr(const Q& key) const {
    auto it = this->find(key);
    return it == this->end() ? nullptr : &it->second;
  }

  // Position of `key` in insertion order, or -1.
  template <typename Q>
  std::ptrdiff_t index_of(const Q& key) const {
    auto it = this->find(key);
    return it == this->end() ? -1 : it - this->begin();
  }

  // The entry at a position in insertion order (position < size()).
  const std::pair<K, V>& at_position(std::size_t pos) const { return this->values_container()[pos]; }
  V& value_at_position(std::size_t pos) { return (this->begin() + pos).value(); }

  template <typename Q>
  bool shift_remove(const Q& key) {
    return this->erase(key) > 0;
  }
  template <typename Q>
  bool swap_remove(const Q& key) {
    return this->unordered_erase(key) > 0;
  }
  void shift_remove_position(std::size_t pos) { this->erase(this->begin() + pos); }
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
