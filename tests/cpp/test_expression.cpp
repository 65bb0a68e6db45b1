// Expression storage and queries: term stores, zero rules, equality, the
// walks and the debug text.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "core/expression.hpp"
#include "core/expression_items.hpp"
#include "expression_test_util.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::core::testing::add_var;

std::vector<std::pair<std::uint32_t, double>> linear_of(const Expression& e) {
  std::vector<std::pair<std::uint32_t, double>> out;
  for (const OneVarTerm& t : e.linear.entries()) out.emplace_back(t.idx, t.bias);
  return out;
}

std::vector<std::uint32_t> indices_of(std::span<const VarRef> refs) {
  std::vector<std::uint32_t> out;
  for (const VarRef& r : refs) out.push_back(r.index());
  return out;
}

// ---- the sorted term store ----

// The entries of `n` are those of `expected`, in order, each bias bit for bit.
void expect_entries(const Neighborhood& n, const std::map<std::uint32_t, double>& expected) {
  const auto entries = n.entries();
  ASSERT_EQ(entries.size(), expected.size());
  std::size_t i = 0;
  for (const auto& [idx, sum] : expected) {
    ASSERT_EQ(entries[i].idx, idx);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(entries[i].bias), std::bit_cast<std::uint64_t>(sum)) << idx;
    ++i;
  }
}

// Adds one of `values`, drawn by `rng`, to the entry of idx in `n`, and the
// same to `expected`, which keeps the sums that adding term by term gives.
struct AddDrawn {
  Neighborhood& n;
  std::map<std::uint32_t, double>& expected;
  std::mt19937& rng;
  std::span<const double> values;

  void operator()(std::uint32_t idx) const {
    const double c = values[rng() % values.size()];
    n.add_to(idx, c);
    auto [it, fresh] = expected.try_emplace(idx, 0.0);
    it->second = c + it->second;
  }
};

// Random-order adds, appends, updates, cancellations and reads in between
// must give exactly what adding one term at a time into a sorted array gives.
TEST(SortedTermStore, MatchesSequentialAddsInAnyOrder) {
  std::mt19937 rng(7);
  const double values[] = {1.0, -1.0, 0.5, 2.0, -0.0, 0.0, 3.25};
  for (int round = 0; round < 20; ++round) {
    Neighborhood n;
    std::map<std::uint32_t, double> expected;
    const std::uint32_t span = round % 2 ? 50 : 5000;
    for (int step = 0; step < 4000; ++step) {
      // Mostly ascending appends with random inserts mixed in.
      const std::uint32_t idx = step % 3 == 0 ? static_cast<std::uint32_t>(rng() % span)
                                              : static_cast<std::uint32_t>(step * span / 4000);
      const double c = values[rng() % std::size(values)];
      n.add(idx, c);
      if (c != 0.0) {
        auto [it, fresh] = expected.try_emplace(idx, c);
        if (!fresh) it->second = c + it->second;
      }
      if (step % 997 == 0) {
        EXPECT_EQ(n.get(idx), expected.count(idx) ? expected[idx] : 0.0);
      }
      if (step == 2000) {
        const Neighborhood copy = n;  // copies what is pending too
        EXPECT_EQ(copy.size(), expected.size());
      }
    }
    const auto entries = n.entries();
    ASSERT_EQ(entries.size(), expected.size());
    std::size_t i = 0;
    for (const auto& [idx, c] : expected) {
      EXPECT_EQ(entries[i].idx, idx);
      EXPECT_EQ(entries[i].bias, c);
      ++i;
    }
  }
}

// Out-of-order additions wait in a log that repeats indices; whatever comes
// in between (a size, a write that wants a reference into the buffer, a
// copy, a merging read) and however often the writer folds the log, each
// entry ends with the bits of adding term by term in the order given (the
// values make sums depend on that order), and the log stays within twice the
// entries it holds. Indices come at random below a fixed span, or below a
// frontier that rises by appends, which land in the array while the log
// holds items and take later additions of their own.
TEST(SortedTermStore, LoggedAdditionsSumInTheOrderAdded) {
  struct Case {
    const char* what;
    std::function<void(Neighborhood&)> step;
  };
  const Case cases[] = {
      {"adds only", [](Neighborhood&) {}},
      {"size", [](Neighborhood& n) { (void)n.size(); }},
      {"entry", [](Neighborhood& n) { n.entry(3).bias += 0.0; }},
      {"find_mut", [](Neighborhood& n) { (void)n.find_mut(11); }},
      {"copy", [](Neighborhood& n) { n = Neighborhood(n); }},
      {"read", [](Neighborhood& n) { (void)n.entries(); }},
      {"add_all", [](Neighborhood& n) { n.add_all(std::vector<OneVarTerm>{{2, 1.0}, {4000, 0.1}}); }},
  };
  const double values[] = {1e16, 1.0, -1e16, 0.1, 3.0, -0.0, -7.5};
  constexpr std::uint32_t kSpan = 5000;
  for (const bool rising : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(rising ? "below a rising frontier" : "below a fixed span");
      std::mt19937 rng(11);
      std::uint32_t frontier = kSpan;
      Neighborhood n;
      std::map<std::uint32_t, double> expected;
      auto expect_add = [&](std::uint32_t idx, double v) {
        if (v == 0.0) return;
        auto [it, fresh] = expected.try_emplace(idx, 0.0);
        it->second = v + it->second;
      };
      for (int i = 0; i < 200000; ++i) {
        const auto idx = !rising ? static_cast<std::uint32_t>(rng() % kSpan)
                         : i % 4 == 0 ? ++frontier
                                      : static_cast<std::uint32_t>(rng() % frontier);
        const double v = values[rng() % std::size(values)];
        n.add(idx, v);
        expect_add(idx, v);
        if (i % 40000 == 39999) {
          c.step(n);
          if (std::string_view(c.what) == "add_all") {
            expect_add(2, 1.0);
            expect_add(4000, 0.1);
          } else if (std::string_view(c.what) == "entry") {
            expected.try_emplace(3, 0.0);
          }
        }
        ASSERT_LE(n.stored_bound(), 3 * expected.size() + 4096);
      }
      expect_entries(n, expected);
    }
  }
}

// A run of additions whose log is folded once, at its end, ends with the very
// entries, bit for bit, that adding its terms one by one gives, whatever the
// container holds before: nothing, one entry, an array, a log, a buffer in
// its indexed form.
TEST(SortedTermStore, RunsAddAsTermByTerm) {
  const double values[] = {1e16, 1.0, -1e16, 0.1, 3.0, -7.5};
  std::mt19937 rng(5);
  auto shuffled = [&](std::uint32_t n, std::uint32_t span) {
    std::vector<OneVarTerm> run;
    for (std::uint32_t i = 0; i < n; ++i) {
      run.push_back({static_cast<std::uint32_t>(rng() % span), values[rng() % std::size(values)]});
    }
    return run;
  };
  auto climbing = [&](std::uint32_t from, std::uint32_t n) {
    std::vector<OneVarTerm> run;
    for (std::uint32_t i = 0; i < n; ++i) run.push_back({from + 2 * i, values[i % std::size(values)]});
    return run;
  };
  struct Case {
    const char* what;
    std::function<void(Neighborhood&)> before;
    std::vector<OneVarTerm> run;
  };
  const std::function<void(Neighborhood&)> nothing = [](Neighborhood&) {};
  const std::function<void(Neighborhood&)> one = [](Neighborhood& n) { n.add(40, 2.0); };
  const std::function<void(Neighborhood&)> array = [](Neighborhood& n) {
    for (std::uint32_t i = 0; i < 300; ++i) n.add(3 * i, 1.0);
  };
  const std::vector<OneVarTerm> out_of_order = shuffled(10000, 900);
  const std::function<void(Neighborhood&)> logged = [&](Neighborhood& n) {
    array(n);
    for (const OneVarTerm& t : out_of_order) n.add(t.idx, t.bias);
  };
  const std::function<void(Neighborhood&)> indexed = [&](Neighborhood& n) {
    logged(n);
    n.entry(7).bias += 1.0;
  };
  const Case cases[] = {
      {"nothing, a climbing run", nothing, climbing(0, 5000)},
      {"nothing, a shuffled run", nothing, shuffled(20000, 3000)},
      {"one entry, a climbing run above it", one, climbing(41, 100)},
      {"one entry, a run through it", one, climbing(0, 100)},
      {"an array, a climbing run above it", array, climbing(900, 5000)},
      {"an array, a climbing run into it", array, climbing(1, 5000)},
      {"an array, a shuffled run", array, shuffled(20000, 3000)},
      {"a log, a shuffled run", logged, shuffled(20000, 3000)},
      {"a log, a climbing run above it", logged, climbing(5000, 100)},
      {"an indexed buffer, a shuffled run", indexed, shuffled(3000, 3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Neighborhood whole;
    Neighborhood one_by_one;
    c.before(whole);
    c.before(one_by_one);
    for (const OneVarTerm& t : c.run) whole.add_to_in_run(t.idx, t.bias);
    whole.end_run();
    for (const OneVarTerm& t : c.run) one_by_one.add(t.idx, t.bias);
    ASSERT_LE(whole.stored_bound(), 3 * one_by_one.size() + 4096);  // the run's log folded at its end
    const auto got = whole.entries();
    const auto want = one_by_one.entries();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].idx, want[i].idx);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].bias), std::bit_cast<std::uint64_t>(want[i].bias)) << got[i].idx;
    }
  }
}

// The first read after out-of-order additions merges three lists at once:
// the array, the log's folded items and what came after the last fold. Every
// way the three interleave must end with the entries, bit for bit, of adding
// term by term: the indices fall to the array or the log in runs of random
// length, at several densities, and the log's additions repeat indices of both
// (a zero among them: a new index's first addition of -0.0 leaves +0.0).
TEST(SortedTermStore, FirstReadMergesTheArrayAndTheLog) {
  const double values[] = {1e16, 1.0, -1e16, 0.1, -0.0, 3.0, -7.5};
  constexpr std::uint32_t kSpan = 6000;
  for (const unsigned array_share : {0u, 10u, 50u, 90u}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(::testing::Message() << array_share << "% in the array, seed " << seed);
      std::mt19937 rng(seed);
      std::vector<std::uint32_t> in_array;
      std::vector<std::uint32_t> in_log;
      for (std::uint32_t idx = 0; idx < kSpan;) {
        const bool to_array = rng() % 100 < array_share;
        for (std::uint32_t run = 1 + rng() % 4; run > 0 && idx < kSpan; --run, ++idx) {
          (to_array ? in_array : in_log).push_back(idx);
        }
      }
      std::shuffle(in_log.begin(), in_log.end(), rng);
      Neighborhood n;
      std::map<std::uint32_t, double> expected;
      const AddDrawn add{n, expected, rng, values};
      for (std::uint32_t idx : in_array) add(idx);
      // First, additions that mostly repeat the indices of the array and of
      // half the log's, enough to fold the log; then the log's other half and
      // some more repeats, which wait for the read.
      const std::size_t half = in_log.size() / 2;
      std::vector<std::uint32_t> seen = in_array;
      seen.insert(seen.end(), in_log.begin(), in_log.begin() + static_cast<std::ptrdiff_t>(half));
      for (int i = 0; i < 9000; ++i) add(seen[rng() % seen.size()]);
      std::vector<std::uint32_t> later(in_log.begin() + static_cast<std::ptrdiff_t>(half), in_log.end());
      for (int i = 0; i < 1500; ++i) later.push_back(static_cast<std::uint32_t>(rng() % kSpan));
      std::shuffle(later.begin(), later.end(), rng);
      for (std::uint32_t idx : later) add(idx);
      expect_entries(n, expected);
    }
  }
}

// Out-of-order additions to entries the array holds are folded into them
// while the log is still short, however many come: the log never holds more
// than the least items it is folded at, and the sums are those of adding term
// by term.
TEST(SortedTermStore, AdditionsToStoredEntriesKeepTheLogShort) {
  const double values[] = {1e16, 1.0, -1e16, 0.1, 3.0, -7.5};
  constexpr std::uint32_t kEntries = 20000;
  std::mt19937 rng(3);
  Neighborhood n;
  std::map<std::uint32_t, double> expected;
  const AddDrawn add{n, expected, rng, values};
  for (std::uint32_t i = 0; i < kEntries; ++i) add(2 * i);
  for (int i = 0; i < 100000; ++i) {
    add(2 * static_cast<std::uint32_t>(rng() % kEntries));
    ASSERT_LE(n.stored_bound(), kEntries + 4096);
  }
  expect_entries(n, expected);
}

// Readers under a shared lock may race to merge the pending buffer: exactly
// one merges, the others see the merged array.
TEST(SortedTermStore, ConcurrentReadersMergeOnce) {
  for (int round = 0; round < 50; ++round) {
    Neighborhood n;
    for (std::uint32_t i = 0; i < 3000; ++i) n.add((i * 7919u) % 3001u, 1.0);
    std::vector<std::size_t> sizes(4);
    std::vector<std::thread> readers;
    for (std::size_t r = 0; r < sizes.size(); ++r) {
      readers.emplace_back([&, r] { sizes[r] = n.entries().size() + (n.get(5) == 1.0); });
    }
    for (auto& t : readers) t.join();
    for (std::size_t size : sizes) EXPECT_EQ(size, 3001u);
    EXPECT_TRUE(std::ranges::is_sorted(n.entries(), {}, &OneVarTerm::idx));
  }
}

// Writers ask the size and add short lists on every insert: neither may merge
// the pending buffer, or each out-of-order insert costs the whole array. An
// entry waiting in the buffer keeps its address until something merges (the
// steps update stored entries, so the buffer itself does not grow).
TEST(SortedTermStore, SizeAndShortAddsLeaveThePendingBuffer) {
  struct Case {
    const char* what;
    std::function<void(Neighborhood&)> step;
    std::size_t size_after;
  };
  const Case cases[] = {
      {"size", [](Neighborhood& n) { (void)n.size(); }, 1001},
      {"empty", [](Neighborhood& n) { (void)n.empty(); }, 1001},
      {"add", [](Neighborhood& n) { n.add(4, 1.0); }, 1001},
      {"short add_all", [](Neighborhood& n) { n.add_all(std::vector<OneVarTerm>{{4, 1.0}, {500, 2.0}}); }, 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Neighborhood n;
    for (std::uint32_t i = 0; i < 1000; ++i) n.add(2 * i, 1.0);
    n.add(7, 1.0);  // below the last index of a long array: waits in the buffer
    const OneVarTerm* waiting = &n.entry(7);
    c.step(n);
    EXPECT_EQ(waiting, &n.entry(7));
    EXPECT_EQ(n.size(), c.size_after);
    EXPECT_EQ(n.get(7), 1.0);
    EXPECT_TRUE(std::ranges::is_sorted(n.entries(), {}, &OneVarTerm::idx));
  }
}

// Adding one pair to an expression with a long quadratic row leaves that
// row's pending buffer alone, and one linear term the linear part's.
TEST(SortedTermStore, AddingToALongRowLeavesItsPendingBuffer) {
  Expression sum(SharedEnvironment{});
  Quadratic& q = sum.quadratic.emplace();
  for (std::uint32_t i = 1; i <= 1000; ++i) {
    q.entry(0, 2 * i) += 1.0;
    sum.linear.add(2 * i, 1.0);
  }
  q.entry(0, 7) += 1.0;
  sum.linear.add(7, 1.0);
  const double* pair_slot = &q.entry(0, 7);
  const OneVarTerm* linear_slot = &sum.linear.biases.entry(7);
  Expression one(sum.envidx);
  one.quadratic.emplace().entry(0, 10) += 2.0;
  one.linear.add(10, 2.0);
  ASSERT_TRUE(sum.add_assign(one).ok());
  EXPECT_EQ(pair_slot, &sum.quadratic->entry(0, 7));
  EXPECT_EQ(linear_slot, &sum.linear.biases.entry(7));
  EXPECT_EQ(sum.quadratic->get(10, 0), 3.0);
  EXPECT_EQ(sum.linear.get(10), 3.0);
  EXPECT_EQ(sum.quadratic->rows().front().neighborhood.size(), 1001u);
}

// A store of one entry keeps it in place of the array: every way out of that
// state reads as the array would, and so do its copies and moves.
TEST(SortedTermStore, OneEntryKeptInPlace) {
  using Terms = std::vector<std::pair<std::uint32_t, double>>;
  auto read = [](const Neighborhood& n) {
    Terms out;
    for (const OneVarTerm& t : n.entries()) out.emplace_back(t.idx, t.bias);
    return out;
  };
  struct Case {
    const char* what;
    std::function<void(Neighborhood&)> step;
    Terms want;
  };
  const Case cases[] = {
      {"nothing", [](Neighborhood&) {}, {{5, 1.0}}},
      {"update", [](Neighborhood& n) { n.add(5, 2.0); }, {{5, 3.0}}},
      {"cancel", [](Neighborhood& n) { n.add(5, -1.0); }, {{5, 0.0}}},
      {"below", [](Neighborhood& n) { n.add(2, 2.0); }, {{2, 2.0}, {5, 1.0}}},
      {"above", [](Neighborhood& n) { n.add(9, 2.0); }, {{5, 1.0}, {9, 2.0}}},
      {"scale", [](Neighborhood& n) { n.scale(-2.0); }, {{5, -2.0}}},
      {"scale by zero", [](Neighborhood& n) { n.scale(0.0); }, {}},
      {"negate", [](Neighborhood& n) { n.negate_nonzero(); }, {{5, -1.0}}},
      {"clear, add", [](Neighborhood& n) { n.clear(); n.add(3, 4.0); }, {{3, 4.0}}},
      {"array edit", [](Neighborhood& n) { n.storage().push_back({7, 2.0}); }, {{5, 1.0}, {7, 2.0}}},
      {"reserve, add", [](Neighborhood& n) { n.reserve(4); n.add(1, 1.0); }, {{1, 1.0}, {5, 1.0}}},
      {"merge", [](Neighborhood& n) { n.add_all(std::vector<OneVarTerm>{{1, 1.0}, {5, 1.0}}); },
       {{1, 1.0}, {5, 2.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Neighborhood n;
    n.add(5, 1.0);
    c.step(n);
    EXPECT_EQ(read(n), c.want);
    for (const auto& [idx, bias] : c.want) EXPECT_EQ(n.get(idx), bias);
    EXPECT_EQ(n.get(4), 0.0);
    const Neighborhood copy = n;
    EXPECT_EQ(read(copy), c.want);
    Neighborhood assigned;
    assigned.add(8, 1.0);
    assigned.add(9, 1.0);
    assigned = copy;
    EXPECT_EQ(read(assigned), c.want);
    Neighborhood moved = std::move(n);
    EXPECT_EQ(read(moved), c.want);
    n.add(6, 1.0);  // a moved-from store starts over
    EXPECT_EQ(read(n), (Terms{{6, 1.0}}));
    assigned = std::move(moved);
    EXPECT_EQ(read(assigned), c.want);
  }
}

TEST(SortedTermStore, LinearAddZeroRules) {
  SharedEnvironment env;
  Expression e(env);
  e.linear.add(4, 0.0);
  e.linear.add(4, -0.0);
  EXPECT_TRUE(e.linear.empty());
  e.linear.add(4, kNaN);
  ASSERT_EQ(e.linear.size(), 1u);
  EXPECT_TRUE(std::isnan(e.linear.get(4)));
  e.linear.add(1, 2.0);
  e.linear.add(1, -2.0);
  EXPECT_EQ(linear_of(e).size(), 2u);  // the cancelled term keeps its slot
  EXPECT_EQ(e.linear.entries()[0].idx, 1u);
  EXPECT_EQ(e.linear.entries()[0].bias, 0.0);
}

TEST(SortedTermStore, QuadraticPairsAndScaling) {
  Quadratic q;
  q.entry(3, 1) += 2.0;
  q.entry(1, 3) += 1.0;
  q.entry(2, 2) += 5.0;
  q.entry(0, 1) += 0.0;  // a stored zero
  EXPECT_EQ(q.get(1, 3), 3.0);
  EXPECT_EQ(q.get(3, 1), 3.0);
  EXPECT_EQ(q.get(2, 2), 5.0);
  EXPECT_EQ(q.get(4, 1), 0.0);
  ASSERT_EQ(q.rows().size(), 3u);
  EXPECT_EQ(q.rows()[1].idx, 1u);
  EXPECT_EQ(q.rows()[1].neighborhood.entries()[0].idx, 3u);

  Quadratic nan = q;
  nan.scale(kNaN);
  EXPECT_TRUE(std::isnan(nan.get(1, 3)));
  EXPECT_EQ(nan.get(0, 1), 0.0);
  q.scale(-0.0);
  EXPECT_TRUE(q.rows().empty());
}

TEST(SortedTermStore, HigherOrderKeysAndScaling) {
  HigherOrder h;
  h.entry(std::vector<std::uint32_t>{3, 1, 2}) += 4.0;
  h.entry(std::vector<std::uint32_t>{1, 1, 2}) += 1.0;
  EXPECT_EQ(h.get(std::vector<std::uint32_t>{1, 2, 3}), 4.0);
  EXPECT_EQ(h.get(std::vector<std::uint32_t>{2, 3, 1}), 4.0);
  EXPECT_EQ(h.get(std::vector<std::uint32_t>{1, 2}), 0.0);
  EXPECT_EQ(h.get(std::vector<std::uint32_t>{2, 1, 1}), 1.0);
  EXPECT_EQ(h.begin()->first, (IndexList{1, 2, 3}));  // stored sorted

  HigherOrder zero_entry;
  zero_entry.entry(std::vector<std::uint32_t>{1, 2, 3}) += 4.0;
  zero_entry.entry(std::vector<std::uint32_t>{5, 6, 7});  // stored 0.0
  HigherOrder other;
  other.entry(std::vector<std::uint32_t>{1, 2, 3}) += 4.0;
  EXPECT_TRUE(zero_entry.eq(other));
  EXPECT_TRUE(other.eq(zero_entry));
  other.entry(std::vector<std::uint32_t>{1, 2, 3}) = kNaN;
  EXPECT_FALSE(other.eq(other));

  h.scale(0.0);
  EXPECT_TRUE(h.empty());
}

TEST(SortedTermStore, HigherOrderCopyKeepsOrderAndKeys) {
  HigherOrder h;
  for (std::uint32_t i = 0; i < 200; ++i) {
    h.entry(std::vector<std::uint32_t>{(i * 37) % 101, i + 200, i + 400}) += 1.0 + i;
  }
  const HigherOrder copy = h;
  std::vector<IndexList> a, b;
  for (const auto& [l, c] : h) a.push_back(l);
  for (const auto& [l, c] : copy) b.push_back(l);
  EXPECT_EQ(a, b);
  // The copy hashes with the source's keys: lookups and further inserts work.
  HigherOrder grown = copy;
  grown.entry(std::vector<std::uint32_t>{1000, 1001, 1002}) += 1.0;
  EXPECT_EQ(grown.get(a[17].span()), copy.get(a[17].span()));
  EXPECT_EQ(grown.size(), 201u);
}

// ---- expression queries ----

class ExpressionQueries : public ::testing::Test {
 protected:
  SharedEnvironment env;
  VarRef x = add_var(env, "x", Vtype::Binary);
  VarRef y = add_var(env, "y", Vtype::Integer);
  VarRef z = add_var(env, "z", Vtype::Real);
  VarRef nx = x.not_().value();

  Expression linear_expr(std::initializer_list<std::pair<VarRef, double>> terms,
                         double offset = 0.0) {
    Expression e(env, offset);
    for (const auto& [v, c] : terms) e.linear.add(v.index(), c);
    return e;
  }
};

TEST_F(ExpressionQueries, Degree) {
  Expression e(env, 5.0);
  EXPECT_EQ(e.degree(), 0u);
  e.linear.add(x.index(), 1.0);
  EXPECT_EQ(e.degree(), 1u);
  e.quadratic.emplace().entry(x.index(), y.index()) += 1.0;
  EXPECT_EQ(e.degree(), 2u);
  e.higher_order.emplace().entry(std::vector<std::uint32_t>{0, 1, 2, 1}) += 0.0;
  EXPECT_EQ(e.degree(), 2u);  // a stored zero does not count
  e.higher_order->entry(std::vector<std::uint32_t>{0, 1, 2}) += 1.0;
  EXPECT_EQ(e.degree(), 3u);
}

TEST_F(ExpressionQueries, StoredZeroIsInvisibleExceptToEquality) {
  Expression e(env);
  e.linear.add(x.index(), 2.0);
  e.linear.add(x.index(), -2.0);
  EXPECT_FALSE(ExpressionItems(e).next());
  EXPECT_EQ(e.degree(), 0u);
  EXPECT_EQ(e.num_vars().value(), 0u);
  EXPECT_FALSE(e.eq(Expression(env)));
  EXPECT_TRUE(e.matches_by_name(Expression(env)).value());
}

TEST_F(ExpressionQueries, ExactEquality) {
  SharedEnvironment other_env;
  add_var(other_env, "x", Vtype::Binary);
  Expression in_other(other_env, 1.0);
  in_other.linear.add(0, 1.0);

  Expression zero_quadratic = linear_expr({{x, 1.0}});
  zero_quadratic.quadratic.emplace();
  Expression with_nan = linear_expr({{x, kNaN}});
  Expression ordered_zero = linear_expr({{x, 1.0}, {y, 0.0}});
  ordered_zero.linear.add(y.index(), 1.0);
  ordered_zero.linear.add(y.index(), -1.0);

  struct Case {
    const char* what;
    Expression a, b;
    bool equal;
  };
  const Case cases[] = {
      {"same terms", linear_expr({{x, 1.0}}, 1.0), linear_expr({{x, 1.0}}, 1.0), true},
      {"offsets differ", linear_expr({{x, 1.0}}, 1.0), linear_expr({{x, 1.0}}, 2.0), false},
      {"-0.0 offset equals 0.0", linear_expr({{x, 1.0}}, -0.0), linear_expr({{x, 1.0}}), true},
      {"other environment", linear_expr({{x, 1.0}}, 1.0), in_other, false},
      {"quadratic part on one side", zero_quadratic, linear_expr({{x, 1.0}}), false},
      {"stored zero counts", ordered_zero, linear_expr({{x, 1.0}}), false},
      {"NaN never equal", with_nan, with_nan, false},
      {"twin not counted but compared", linear_expr({{x, 1.0}, {nx, 1.0}}),
       linear_expr({{x, 1.0}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.eq(c.b), c.equal);
    EXPECT_EQ(c.b.eq(c.a), c.equal);
  }
}

TEST_F(ExpressionQueries, HigherOrderEqualityIgnoresStoredZerosAndOrder) {
  Expression a(env);
  Expression b(env);
  a.higher_order.emplace();
  b.higher_order.emplace();
  const std::vector<std::uint32_t> l1{0, 1, 2}, l2{1, 1, 2};
  a.higher_order->entry(l1) += 1.0;
  a.higher_order->entry(l2) += 2.0;
  b.higher_order->entry(l2) += 2.0;
  b.higher_order->entry(l1) += 1.0;
  b.higher_order->entry(std::vector<std::uint32_t>{0, 0, 1});  // stored 0.0
  EXPECT_TRUE(a.eq(b));
  b.higher_order->entry(l1) += 1.0;
  EXPECT_FALSE(a.eq(b));
  EXPECT_FALSE(a.eq(Expression(env)));  // one side without the part
}

TEST_F(ExpressionQueries, MatchesByName) {
  SharedEnvironment env2;
  const VarRef y2 = add_var(env2, "y", Vtype::Integer);
  const VarRef x2 = add_var(env2, "x", Vtype::Binary);  // other index than x
  add_var(env2, "w", Vtype::Binary);

  auto in = [](const SharedEnvironment& e, std::initializer_list<std::pair<VarRef, double>> terms,
               double offset) {
    Expression out(e, offset);
    for (const auto& [v, c] : terms) out.linear.add(v.index(), c);
    return out;
  };
  struct Case {
    const char* what;
    Expression a, b;
    bool match;
  };
  Expression q1 = in(env, {}, 0.0);
  q1.quadratic.emplace().entry(x.index(), y.index()) += 3.0;
  Expression q2 = in(env2, {}, 0.0);
  q2.quadratic.emplace().entry(y2.index(), x2.index()) += 3.0;
  const Case cases[] = {
      {"same name other env", in(env, {{x, 2.0}}, 0.0), in(env2, {{x2, 2.0}}, 0.0), true},
      {"extra term", in(env, {{x, 2.0}}, 0.0), in(env2, {{x2, 2.0}, {y2, 1.0}}, 0.0), false},
      {"constant", in(env, {{x, 2.0}}, 1.0), in(env2, {{x2, 2.0}}, 0.0), false},
      {"name missing", in(env, {{z, 2.0}}, 0.0), in(env2, {}, 0.0), false},
      {"quadratic pair in other index order", q1, q2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.matches_by_name(c.b).value(), c.match);
    EXPECT_EQ(c.b.matches_by_name(c.a).value(), c.match);
  }
}

TEST_F(ExpressionQueries, ItemsOrder) {
  Expression e(env, 3.0);
  e.linear.add(y.index(), 2.0);
  e.linear.add(x.index(), 0.0);
  e.linear.add(z.index(), 1.0);
  e.quadratic.emplace().entry(z.index(), x.index()) += 4.0;
  e.quadratic->entry(y.index(), y.index()) += 0.0;
  e.higher_order.emplace().entry(std::vector<std::uint32_t>{2, 1, 0}) += 5.0;

  std::vector<std::pair<std::vector<std::uint32_t>, double>> got;
  for (const TermItem& item : ExpressionItems(e)) {
    got.emplace_back(indices_of(item.variables), item.coefficient);
    for (const VarRef& v : item.variables) EXPECT_TRUE(v.env().same_as(env));
  }
  const std::vector<std::pair<std::vector<std::uint32_t>, double>> expected = {
      {{1}, 2.0}, {{2}, 1.0}, {{0, 2}, 4.0}, {{0, 1, 2}, 5.0}, {{}, 3.0}};
  EXPECT_EQ(got, expected);

  Expression no_constant(env);
  no_constant.linear.add(x.index(), 2.0);
  ExpressionItems items(no_constant);
  EXPECT_TRUE(items.next());
  EXPECT_FALSE(items.next());
}

TEST_F(ExpressionQueries, QuadraticWalks) {
  Expression e(env);
  e.quadratic.emplace().entry(z.index(), y.index()) += 2.0;
  e.quadratic->entry(x.index(), z.index()) += 0.0;
  e.quadratic->entry(x.index(), y.index()) += 3.0;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, double>> refs;
  for (const QuadraticTermRef& t : QuadraticTermRefs(e)) {
    refs.emplace_back(t.row.index(), t.column.index(), t.coefficient);
  }
  EXPECT_EQ(refs, (std::vector<std::tuple<std::uint32_t, std::uint32_t, double>>{
                      {0, 1, 3.0}, {1, 2, 2.0}}));
  // Times x by the list rule: x*y*x collapses to x*y, y*z*x stays cubic.
  QuadraticVarProducts products(*e.quadratic, x);
  auto first = products.next();
  auto second = products.next();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(products.next());
  EXPECT_EQ(first->kind, ProductTerm::Kind::Quadratic);
  EXPECT_EQ(first->coefficient, 3.0);
  EXPECT_EQ(second->kind, ProductTerm::Kind::HigherOrder);
  EXPECT_EQ(second->list, (IndexList{1, 2, 0}));
}

TEST_F(ExpressionQueries, VariableWalks) {
  SharedEnvironment e3;
  const VarRef x0 = add_var(e3, "x0", Vtype::Binary);
  const VarRef x1 = add_var(e3, "x1", Vtype::Binary);
  const VarRef x2 = add_var(e3, "x2", Vtype::Binary);
  Expression e(e3);
  e.linear.add(x1.index(), 1.0);
  e.quadratic.emplace().entry(x0.index(), x1.index()) += 1.0;
  e.quadratic->entry(x0.index(), x2.index()) += 1.0;
  std::vector<std::uint32_t> order;
  for (std::uint32_t i : ExpressionVariableIndices(e)) order.push_back(i);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 0, 2}));
  EXPECT_EQ(e.num_vars().value(), 3u);

  Expression twins = linear_expr({{x, 2.0}, {nx, 3.0}});
  EXPECT_EQ(indices_of(expression_variables(twins).value()), (std::vector<std::uint32_t>{x.index()}));
  EXPECT_EQ(linear_expr({{nx, 3.0}}).num_vars().value(), 0u);
  EXPECT_EQ(linear_expr({{nx, 3.0}}).num_vars_counting_deleted(), 0u);
}

// A variable deleted while an expression still names it: what looks it up
// refuses with its index, what does not answers.
TEST_F(ExpressionQueries, DeletedVariableIsRefusedWhereItIsLookedUp) {
  const VarRef gone = add_var(env, "gone", Vtype::Real);
  Expression e = linear_expr({{x, 1.0}, {gone, 2.0}});
  Expression q(env);
  q.linear.add(y.index(), 1.0);
  Expression pair(env);
  pair.quadratic.emplace().entry(x.index(), gone.index()) += 1.0;
  ASSERT_TRUE(env.remove_variable(gone.index()));
  auto refused = [&](const auto& result) {
    return !result.ok() && result.error().display() == "variable does not exist: " + std::to_string(gone.index());
  };
  EXPECT_TRUE(refused(e.num_vars()));
  EXPECT_TRUE(refused(expression_variables(e)));
  EXPECT_TRUE(refused(e.matches_by_name(q)));
  EXPECT_FALSE(q.matches_by_name(e).value());  // decided before e's variables are read
  EXPECT_TRUE(refused(pair.neighborhood(x.index())));
  EXPECT_EQ(pair.derivative(x.index()).linear.get(gone.index()), 1.0);
  for (bool deleted_first : {true, false}) {
    Expression product = deleted_first ? e.clone() : q.clone();
    const Expression other = deleted_first ? q.clone() : e.clone();
    const Expression before = product.clone();
    EXPECT_TRUE(refused(product.mul_assign(other)));
    EXPECT_TRUE(product.eq(before));
  }
  Expression times_x = e.clone();
  EXPECT_TRUE(refused(times_x.mul_var(x)));
  EXPECT_TRUE(refused(pair.substitute(x, q)));  // x * gone needs gone's vtype
  EXPECT_TRUE(e.substitute(x, e).ok());            // a linear x needs none
  Expression squared = e.clone();
  EXPECT_TRUE(refused(squared.pow_assign(2)));
  // No lookup: equality, the count for writers, copies, sums and scaling.
  EXPECT_TRUE(e.eq(e));
  EXPECT_FALSE(e.eq(q));
  EXPECT_EQ(e.num_vars_counting_deleted(), 2u);
  Expression sum = e.clone();
  EXPECT_TRUE(sum.add_assign(q).ok());
  EXPECT_EQ(sum.scaled(2.0).linear.get(gone.index()), 4.0);
  EXPECT_NE(e.debug_text().find("num_vars: 2 }"), std::string::npos);
}

TEST_F(ExpressionQueries, DebugText) {
  Expression e(env, 1.0);
  e.linear.add(y.index(), 2.5);
  e.linear.add(x.index(), 1e16);
  const std::string head = "Expression { envidx: " + env.id().decimal() + ", offset: 1.0, ";
  EXPECT_EQ(e.debug_text(), head +
                                "linear: Linear { biases: Neighborhood([OneVarTerm { idx: 0, bias: "
                                "1e16 }, OneVarTerm { idx: 1, bias: 2.5 }]) }, quadratic: None, "
                                "higher_order: None, num_vars: 2 }");
  Expression q(env, -0.0);
  q.quadratic.emplace().entry(1, 0) += 3.0;
  q.higher_order.emplace().entry(std::vector<std::uint32_t>{2, 0, 1}) += kNaN;
  EXPECT_EQ(q.debug_text(),
            "Expression { envidx: " + env.id().decimal() +
                ", offset: -0.0, linear: Linear { biases: Neighborhood([]) }, quadratic: "
                "Some(Quadratic { adj: [TwoVarTerm { idx: 0, neighborhood: "
                "Neighborhood([OneVarTerm { idx: 1, bias: 3.0 }]) }] }), higher_order: "
                "Some(HigherOrder { entries: {[0, 1, 2]: NaN} }), num_vars: 3 }");
}

TEST_F(ExpressionQueries, CloneSharesEnvironmentAndKeepsStoredZeros) {
  Expression e = linear_expr({{x, 1.0}});
  e.linear.add(y.index(), 1.0);
  e.linear.add(y.index(), -1.0);
  const long uses = env.use_count();
  const Expression c = e.clone();
  EXPECT_EQ(env.use_count(), uses + 1);
  EXPECT_TRUE(c.eq(e));
  EXPECT_EQ(linear_of(c), linear_of(e));
}

}  // namespace
