#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "util/index_map.hpp"

namespace {

using ov::util::IndexMap;

// Few distinct hashes: long probe runs, so moving entries must re-point
// exactly the right buckets among many with the same home.
struct CrowdedHash {
  std::size_t operator()(std::uint32_t x) const { return x % 7; }
};

std::string key_of(std::string*, std::uint32_t k) { return "k" + std::to_string(k); }
std::uint32_t key_of(std::uint32_t*, std::uint32_t k) { return k; }

// The order of entries (a vector) and the value by key (a std::map).
template <typename K>
struct Reference {
  std::vector<K> order;
  std::map<K, int> values;

  void append(const K& k, int v) {
    order.push_back(k);
    values[k] = v;
  }
  void remove_at(std::size_t pos) {
    values.erase(order[pos]);
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(pos));
  }
};

template <typename Map, typename K>
void expect_same(const Map& m, const Reference<K>& ref, int step) {
  ASSERT_EQ(m.size(), ref.order.size()) << "step " << step;
  std::size_t pos = 0;
  for (auto it = m.begin(); it != m.end(); ++it, ++pos) {
    ASSERT_EQ(it->first, ref.order[pos]) << "step " << step;
    ASSERT_EQ(it.value(), ref.values.at(it->first)) << "step " << step;
    ASSERT_EQ(m.index_of(it->first), static_cast<std::ptrdiff_t>(pos)) << "step " << step;
    ASSERT_EQ(&m.at_position(pos), &*it);
  }
}

// Random inserts, lookups, and removals at the front, back and middle (in
// order and by swapping), with copies, moves, reserve and clear between
// them, checked against the reference after every step.
template <typename K, typename Hash>
void differential(std::uint32_t seed) {
  using Map = IndexMap<K, int, Hash>;
  std::mt19937 rng(seed);
  Map m;
  Reference<K> ref;
  const auto key = [](std::uint32_t k) { return key_of(static_cast<K*>(nullptr), k); };
  for (int step = 0; step < 6000; ++step) {
    const unsigned op = rng() % 100;
    const std::uint32_t k = rng() % 300;
    const int v = static_cast<int>(rng() % 1000);
    const std::size_t n = ref.order.size();
    if (op < 34) {  // insert: an existing key keeps its value and place
      const bool fresh = !ref.values.count(key(k));
      const auto [it, inserted] = (op % 3 == 0)   ? m.try_emplace(key(k), v)
                                  : (op % 3 == 1) ? m.insert({key(k), v})
                                                  : m.emplace(key(k), v);
      ASSERT_EQ(inserted, fresh);
      if (fresh) ref.append(key(k), v);
      ASSERT_EQ(it.value(), ref.values.at(key(k)));
    } else if (op < 38) {
      m[key(k)] = v;
      if (!ref.values.count(key(k))) ref.order.push_back(key(k));
      ref.values[key(k)] = v;
    } else if (op < 52 && n > 0) {  // from the front, in order
      ASSERT_TRUE(m.shift_remove(ref.order.front()));
      ref.remove_at(0);
    } else if (op < 58 && n > 0) {  // from the back
      if (op % 2) {
        m.pop_back();
      } else {
        ASSERT_TRUE(m.shift_remove(ref.order.back()));
      }
      ref.remove_at(n - 1);
    } else if (op < 68 && n > 0) {  // from anywhere, in order; erase gives the next entry
      const std::size_t pos = rng() % n;
      const auto next = m.erase(m.begin() + static_cast<std::ptrdiff_t>(pos));
      ref.remove_at(pos);
      ASSERT_EQ(next - m.begin(), static_cast<std::ptrdiff_t>(pos));
      if (pos < ref.order.size()) {
        ASSERT_EQ(next->first, ref.order[pos]);
      }
    } else if (op < 74 && n > 0) {  // the last entry fills the hole
      const std::size_t pos = rng() % n;
      ASSERT_TRUE(m.swap_remove(ref.order[pos]));
      ref.values.erase(ref.order[pos]);
      ref.order[pos] = ref.order.back();
      ref.order.pop_back();
    } else if (op < 84) {  // lookups, present or not
      const bool present = ref.values.count(key(k)) > 0;
      ASSERT_EQ(m.contains(key(k)), present);
      ASSERT_EQ(m.find(key(k)) == m.end(), !present);
      ASSERT_EQ(m.find_ptr(key(k)) != nullptr, present);
      if (present) {
        ASSERT_EQ(*m.find_ptr(key(k)), ref.values.at(key(k)));
      }
    } else if (op < 88) {  // a copy is equal and independent
      Map copy(m);
      ASSERT_TRUE(copy == m);
      Reference<K> copied = ref;
      if (!copy.empty()) {
        copy.shift_remove_position(0);
        copied.remove_at(0);
        ASSERT_FALSE(copy == m);
      }
      expect_same(copy, copied, step);
      expect_same(m, ref, step);
      if (op % 2) {
        m = copy;
      } else {
        m = std::move(copy);
        copy.try_emplace(key(k), v);  // a moved-from map is empty and usable
        ASSERT_EQ(copy.size(), 1u);
        ASSERT_EQ(copy.index_of(key(k)), 0);
      }
      ref = copied;
    } else if (op < 91) {
      Map moved(std::move(m));
      m = std::move(moved);
    } else if (op < 94) {
      m.reserve(n + rng() % 500);
    } else if (op < 95 && rng() % 8 == 0) {
      m.clear();
      ref = {};
    }
    expect_same(m, ref, step);
  }
}

TEST(IndexMap, MatchesAReferenceUnderRandomEdits) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    differential<std::string, ov::util::KeyedHash<std::string>>(seed);
    differential<std::uint32_t, CrowdedHash>(seed);
  }
}

// Emptying a large map from the front, from the back and from the middle
// keeps the rest in order at every step, across compactions of the store.
TEST(IndexMap, DrainingKeepsOrder) {
  enum class From { Front, Back, Middle, Alternate };
  for (From from : {From::Front, From::Back, From::Middle, From::Alternate}) {
    IndexMap<std::uint32_t, int, CrowdedHash> m;
    std::vector<std::uint32_t> order;
    for (std::uint32_t k = 0; k < 700; ++k) {
      m.try_emplace(k, static_cast<int>(k) * 2);
      order.push_back(k);
    }
    for (int step = 0; !order.empty(); ++step) {
      std::size_t pos = 0;
      if (from == From::Back || (from == From::Alternate && step % 2)) pos = order.size() - 1;
      if (from == From::Middle) pos = order.size() / 2;
      ASSERT_TRUE(m.shift_remove(order[pos]));
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(pos));
      ASSERT_EQ(m.size(), order.size());
      for (std::size_t p = 0; p < order.size(); p += 37) {
        ASSERT_EQ(m.at_position(p).first, order[p]);
        ASSERT_EQ(m.index_of(order[p]), static_cast<std::ptrdiff_t>(p));
        ASSERT_EQ(*m.find_ptr(order[p]), static_cast<int>(order[p]) * 2);
      }
      if (step % 50 == 0) {
        // An insert between removals appends after the live entries.
        m.try_emplace(10000u + static_cast<std::uint32_t>(step), 2 * (10000 + step));
        order.push_back(10000u + static_cast<std::uint32_t>(step));
      }
    }
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
  }
}

// A removed value is destroyed by the removal itself, whichever side of the
// store moves; none lingers in the unused space before the live entries.
TEST(IndexMap, RemovalReleasesTheValueAtOnce) {
  IndexMap<std::string, std::shared_ptr<int>> m;
  std::vector<std::weak_ptr<int>> watch;
  for (int i = 0; i < 10; ++i) {
    auto p = std::make_shared<int>(i);
    watch.push_back(p);
    m.try_emplace("k" + std::to_string(i), std::move(p));
  }
  const std::pair<const char*, int> cases[] = {{"k0", 0}, {"k2", 2}, {"k9", 9}, {"k5", 5}, {"k1", 1}};
  for (const auto& [name, i] : cases) {
    ASSERT_TRUE(m.shift_remove(std::string(name)));
    EXPECT_TRUE(watch[static_cast<std::size_t>(i)].expired()) << name;
  }
  ASSERT_TRUE(m.swap_remove(std::string("k3")));
  EXPECT_TRUE(watch[3].expired());
  for (int i : {4, 6, 7, 8}) EXPECT_FALSE(watch[static_cast<std::size_t>(i)].expired());
}

// append_hashed against try_emplace + assignment one entry at a time: the same
// entries in the same order with the same values, repeated keys (within the
// batch and already in the map) resolved alike, into maps empty, filled, or
// with a dead prefix, and the result usable by the one-at-a-time path after.
template <typename K, typename Hash>
void bulk_matches_one_by_one() {
  using Map = IndexMap<K, int, Hash>;
  const auto key = [](std::uint32_t k) { return key_of(static_cast<K*>(nullptr), k); };
  struct Case {
    const char* what;
    std::vector<std::uint32_t> before;  // keys present first (value 1000 + key)
    std::size_t removed;                // then removed from the front
    std::vector<std::uint32_t> batch;   // keys appended in bulk (value: position)
  };
  std::vector<std::uint32_t> many, repeats;
  for (std::uint32_t k = 0; k < 500; ++k) many.push_back(k * 3);
  for (std::uint32_t k = 0; k < 500; ++k) repeats.push_back(k % 97);
  const Case cases[] = {
      {"empty into empty", {}, 0, {}},
      {"one into empty", {}, 0, {7}},
      {"many into empty", {}, 0, many},
      {"repeats into empty", {}, 0, repeats},
      {"empty into filled", {1, 2}, 0, {}},
      {"one already there", {1, 2, 3}, 0, {2}},
      {"repeats into filled", {5, 96, 200, 3}, 0, repeats},
      {"many after a dead prefix", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, many},
      {"a key removed before", {0, 1, 2, 3}, 2, {1, 0, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map one, bulk;
    for (Map* m : {&one, &bulk}) {
      for (std::uint32_t k : c.before) m->try_emplace(key(k), 1000 + static_cast<int>(k));
      for (std::size_t i = 0; i < c.removed; ++i) m->shift_remove_position(0);
    }
    std::vector<std::pair<K, int>> entries;
    std::vector<std::uint32_t> hashes;
    for (std::size_t i = 0; i < c.batch.size(); ++i) {
      const int v = static_cast<int>(i);
      auto [it, added] = one.try_emplace(key(c.batch[i]), v);
      if (!added) it.value() = v;
      entries.emplace_back(key(c.batch[i]), v);
      hashes.push_back(bulk.key_hash(key(c.batch[i])));
    }
    bulk.append_hashed(std::move(entries), hashes);
    ASSERT_TRUE(bulk == one);
    Reference<K> ref;
    for (const auto& [k, v] : one) ref.append(k, v);
    expect_same(bulk, ref, 0);
    for (const auto& [k, v] : one) ASSERT_EQ(*bulk.find_ptr(k), v);
    ASSERT_FALSE(bulk.contains(key(100000)));
    // Later edits see a sound table.
    bulk.try_emplace(key(100000), 1);
    ref.append(key(100000), 1);
    if (!ref.order.empty()) {
      ASSERT_TRUE(bulk.shift_remove(ref.order.front()));
      ref.remove_at(0);
    }
    expect_same(bulk, ref, 1);
  }
  Map m;
  std::vector<std::pair<K, int>> two{{key(1), 1}, {key(2), 2}};
  const std::uint32_t one_hash[] = {m.key_hash(key(1))};
  EXPECT_THROW(m.append_hashed(std::move(two), one_hash), std::invalid_argument);
}

TEST(IndexMap, BulkAppendMatchesOneByOne) {
  bulk_matches_one_by_one<std::string, ov::util::KeyedHash<std::string>>();
  bulk_matches_one_by_one<std::uint32_t, CrowdedHash>();
}

}  // namespace
