// The term stores of an expression: the sorted store with its pending buffer
// (logs, folds, merges and point reads between writes), and the linear,
// quadratic and higher-order parts built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/expression.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;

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

// A point read between out-of-order additions reads the bits that the merged
// store will hold: the stored value with the additions of its index that
// still wait summed onto it in the order they came, whether they wait in a
// log (folded by the writer now and then) or in the indexed buffer, in a
// linear part or in the rows of a quadratic part (rows waiting in the rows'
// buffer, long rows with logs of their own). The values make the sums depend
// on the order; now and then an infinity or a NaN comes. A read after a
// read leaves the buffer as it was, and the merged store ends as adding term
// by term does.
TEST(SortedTermStore, PointReadsSumWhatWaitsInTheOrderAdded) {
  const double values[] = {1e16, 1.0, -1e16, 0.1, -0.0, 3.0, -7.5};
  const double specials[] = {kInf, -kInf, kNaN};
  constexpr std::uint32_t kSpan = 5000;
  using Key = std::pair<std::uint32_t, std::uint32_t>;  // (row, column); row 0 for a linear part
  using Sums = std::map<Key, double>;
  struct Store {
    std::function<void(Key, double)> add;
    std::function<double(Key)> get;
    std::function<std::size_t()> bound;  // counts what waits, for a linear part
    std::function<Sums()> merged;
  };
  Neighborhood logged;
  Neighborhood indexed;
  Quadratic q;
  auto linear = [](Neighborhood& n) {
    return Store{[&n](Key k, double v) { n.add(k.second, v); }, [&n](Key k) { return n.get(k.second); },
                 [&n] { return n.stored_bound(); },
                 [&n] {
                   Sums out;
                   for (const OneVarTerm& t : n.entries()) out[{0, t.idx}] = t.bias;
                   return out;
                 }};
  };
  const Store rows{[&q](Key k, double v) {
                     if (!is_zero(v)) q.row_entry(k.first).neighborhood.add(k.second, v);
                   },
                   [&q](Key k) { return q.get(k.second, k.first); }, [] { return std::size_t{0}; },
                   [&q] {
                     Sums out;
                     for (const TwoVarTerm& r : q.rows()) {
                       for (const OneVarTerm& t : r.neighborhood.entries()) out[{r.idx, t.idx}] = t.bias;
                     }
                     return out;
                   }};
  struct Case {
    const char* what;
    Store store;
    std::function<Key(std::mt19937&)> key;
    std::uint32_t row_step = 0;  // rows of the long array: 0, row_step, ...
  };
  const Case cases[] = {
      {"a log", linear(logged), [](std::mt19937& rng) { return Key{0, rng() % kSpan}; }},
      {"an indexed buffer", linear(indexed), [](std::mt19937& rng) { return Key{0, rng() % kSpan}; }},
      // Half to three long rows, half to short rows below and between the stored ones.
      {"quadratic rows", rows, [](std::mt19937& rng) {
         const std::uint32_t row = rng() % 2 ? rng() % 3 : rng() % 2000;
         return Key{row, 2000 + rng() % kSpan};
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(17);
    Sums expected;
    auto add = [&](Key k, double v) {
      c.store.add(k, v);
      if (is_zero(v)) return;
      auto [it, fresh] = expected.try_emplace(k, 0.0);
      it->second = v + it->second;
    };
    auto expect_read = [&](Key k) {
      const auto it = expected.find(k);
      const double want = it == expected.end() ? 0.0 : it->second;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(c.store.get(k)), std::bit_cast<std::uint64_t>(want))
          << k.first << ", " << k.second;
    };
    // A long array (rows for the quadratic part), then additions below its last index.
    for (std::uint32_t i = 0; i < 2000; i += 2) add(Key{i * c.row_step, 2000 + i}, 1.0);
    add(Key{c.row_step, 2001}, 1.0);
    if (&c == &cases[1]) indexed.entry(2001);  // the buffer in its indexed form from here on
    // Reads come after every addition for a while, then not for a while (up
    // to thousands of additions, across folds of the log); the first comes
    // just after the log's first fold.
    std::size_t unread = 5000;
    bool reading = false;
    for (int i = 0; i < 100000; ++i) {
      const Key k = c.key(rng);
      add(k, rng() % 300 == 0 ? specials[rng() % std::size(specials)] : values[rng() % std::size(values)]);
      if (unread > 0) {
        --unread;
        reading = false;
        continue;
      }
      const std::size_t bound = c.store.bound();
      expect_read(k);
      expect_read(c.key(rng));
      if (reading) {
        ASSERT_EQ(c.store.bound(), bound);  // the reads just before took in all but one
      }
      reading = true;
      if (rng() % 500 == 0) unread = rng() % 6000;
    }
    for (const auto& [k, sum] : expected) expect_read(k);
    const Sums merged = c.store.merged();
    ASSERT_EQ(merged.size(), expected.size());
    for (const auto& [k, sum] : expected) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(merged.at(k)), std::bit_cast<std::uint64_t>(sum));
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

// Point reads race with merging reads of the whole: in a quadratic part whose
// rows wait in the rows' buffer and whose long rows wait in logs, a point
// read holds the row store's mutex while it reads a row that another reader
// may be about to move, and the row's own mutex while it sums a log that
// another may be merging. Every read sees the same sums.
TEST(SortedTermStore, ConcurrentPointAndMergingReads) {
  for (int round = 0; round < 20; ++round) {
    auto build = [](Quadratic& q) {
      for (std::uint32_t i = 0; i < 2000; i += 2) q.row_entry(i).neighborhood.add(5000, 1.0);
      for (std::uint32_t i = 0; i < 6000; ++i) {
        const std::uint32_t row = i % 2 ? (i * 7919u) % 1999u : i % 3;  // odd rows wait; rows 0-2 grow long
        q.row_entry(row).neighborhood.add(3000 + (i * 104729u) % 1000u, 0.5);
      }
    };
    Quadratic q;
    Quadratic copy;  // merged by the reads below: what every read of q must see
    build(q);
    build(copy);
    std::vector<double> sums(4, 0.0);
    std::vector<std::thread> readers;
    for (std::size_t r = 0; r < sums.size(); ++r) {
      readers.emplace_back([&, r] {
        double sum = 0.0;
        if (r % 2) {
          for (const TwoVarTerm& row : q.rows()) {
            for (const OneVarTerm& t : row.neighborhood.entries()) sum += t.bias;
          }
        }
        for (const TwoVarTerm& row : copy.rows()) {
          for (const OneVarTerm& t : row.neighborhood.entries()) {
            if (q.get(t.idx, row.idx) == t.bias) sum += t.bias;
          }
        }
        sums[r] = sum;
      });
    }
    for (auto& t : readers) t.join();
    EXPECT_EQ(sums[0], sums[2]);
    EXPECT_EQ(sums[1], sums[3]);
    EXPECT_EQ(sums[1], 2 * sums[0]);
  }
}

// Writers ask the size and add short lists on every insert, and users read
// one term between adds: none of these may merge the pending buffer, or each
// out-of-order insert costs the whole array. An entry waiting in the buffer
// keeps its address until something merges (the steps update stored entries
// or read, so the buffer itself does not grow).
TEST(SortedTermStore, SizeShortAddsAndPointReadsLeaveThePendingBuffer) {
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
      {"get of the waiting index", [](Neighborhood& n) { EXPECT_EQ(n.get(7), 1.0); }, 1001},
      {"get of a stored index", [](Neighborhood& n) { EXPECT_EQ(n.get(500), 1.0); }, 1001},
      {"get of a missing index", [](Neighborhood& n) { EXPECT_EQ(n.get(9), 0.0); }, 1001},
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

// A point read after out-of-order additions merges nothing, whatever form
// the buffer has: a log keeps its items (the bound counts them), a row
// waiting in the rows' buffer keeps its address, and so does the row's
// entry. Only a log that gained more items since it was last read than the
// store holds entries is merged, which costs about what finding them would.
TEST(SortedTermStore, PointReadsMergeNothing) {
  Neighborhood logged;
  for (std::uint32_t i = 0; i < 1000; ++i) logged.add(2 * i, 1.0);
  for (const std::uint32_t idx : {7u, 500u, 7u, 3u, 7u, 500u}) logged.add(idx, 0.5);
  ASSERT_EQ(logged.stored_bound(), 1006u);
  EXPECT_EQ(logged.get(7), 1.5);
  EXPECT_EQ(logged.get(500), 2.0);
  EXPECT_EQ(logged.get(3), 0.5);
  EXPECT_EQ(logged.get(9), 0.0);
  EXPECT_EQ(logged.get(1998), 1.0);
  EXPECT_EQ(logged.stored_bound(), 1006u);
  EXPECT_EQ(logged.size(), 1002u);  // merges
  EXPECT_EQ(logged.stored_bound(), 1002u);

  for (int i = 0; i < 1100; ++i) logged.add(5, 0.5);
  EXPECT_EQ(logged.get(5), 550.0);
  EXPECT_EQ(logged.stored_bound(), 1003u);

  Quadratic q;
  for (std::uint32_t i = 1; i <= 1000; ++i) q.entry(2 * i, 2 * i + 1) += 1.0;
  q.entry(7, 8) += 2.0;  // a row below the last: waits in the rows' buffer
  const double* slot = &q.entry(7, 8);
  EXPECT_EQ(q.get(8, 7), 2.0);
  EXPECT_EQ(q.get(7, 9), 0.0);
  EXPECT_EQ(q.get(2, 3), 1.0);
  EXPECT_EQ(q.get(5, 6), 0.0);
  EXPECT_EQ(slot, &q.entry(7, 8));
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
  EXPECT_EQ(e.linear.entries().size(), 2u);  // the cancelled term keeps its slot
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

}  // namespace
