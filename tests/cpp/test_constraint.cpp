#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "core/constraint.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::ErrorKind;

class ConstraintFixture : public ::testing::Test {
 protected:
  SharedEnvironment env;
  VarRef x = env.add_variable("x", Vtype::Binary, std::nullopt).value();
  VarRef y = env.add_variable("y", Vtype::Binary, std::nullopt).value();

  Expression expr_x(double offset = 0.0) {
    Expression e(env, offset);
    EXPECT_TRUE(e.add_assign_var(x).ok());
    return e;
  }
  Constraint named(const std::string& name) {
    return Constraint::new_(expr_x(), 1.0, Comparator::Le, name).value();
  }
  Constraint unnamed() { return Constraint::new_(expr_x(), 1.0, Comparator::Le, std::nullopt).value(); }
  static std::vector<std::string> keys(const ConstraintCollection& cc) {
    std::vector<std::string> out;
    for (const auto& [k, c] : cc) out.push_back(k);
    return out;
  }
};

TEST(ConstraintNameRule, Table) {
  const std::string must_start = "constraint names must start with an alphabetical character, is ";
  struct Case {
    std::string name;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"", "constraint names cannot be empty strings"},
      {"Inflow", "constraint names cannot start with one of 'inf, nan', is Inflow"},
      {"NaNs", "constraint names cannot start with one of 'inf, nan', is NaNs"},
      {"nancy", "constraint names cannot start with one of 'inf, nan', is nancy"},
      {"INF7", "constraint names cannot start with one of 'inf, nan', is INF7"},
      {"inf", "constraint names cannot start with one of 'inf, nan', is inf"},
      {"in", ""},
      {"na", ""},
      {"xinf", ""},
      {"7up", must_start + "7"},
      {"_x", must_start + "_"},
      {" x", must_start + " "},
      {"\u00e9t\u00e9", ""},       // é
      {"\u03a9mega", ""},          // Ω
      {"\u00aaord", ""},           // ª, the first non-ASCII alphabetic
      {"\u00b5x", ""},             // µ is alphabetic
      {"\u00d7x", must_start + "\u00d7"},  // × is not
      {"\u2460x", must_start + "\u2460"},  // ① is not alphabetic
      // İ lowers to "i" plus a combining dot, so the lower form begins "i\xcc".
      {"\u0130nf", ""},
      {"x\u00c9", ""},             // later characters are not restricted
      // The first character is decoded strictly: malformed UTF-8 stands as
      // U+FFFD, never as the character an overlong form or a cut sequence
      // might suggest.
      {"\xff" "abc", must_start + "\ufffd"},
      {"\x80" "abc", must_start + "\ufffd"},                 // lone continuation byte
      {"\xc1\x81" "bc", must_start + "\ufffd"},             // overlong "A"
      {"\xe0\x81\x81" "bc", must_start + "\ufffd"},        // overlong "A" in three bytes
      {"\xed\xa0\x80" "x", must_start + "\ufffd"},         // surrogate U+D800
      {"\xf4\x90\x80\x80" "x", must_start + "\ufffd"},    // above U+10FFFF
      {"\xce", must_start + "\ufffd"},                       // cut "Ω"
      {"\xce" "x", must_start + "\ufffd"},
      {"\U00010400x", ""},                                    // 𐐀, four bytes, alphabetic
      {"\U0001F600x", must_start + "\U0001F600"},            // 😀, four bytes, not alphabetic
      {"\U0001D400", ""},                                     // 𝐀 alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = validate_constraint_name(c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(st.ok()) << st.error().display();
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().kind(), ErrorKind::ConstraintNameInvalid);
      EXPECT_EQ(st.error().display(), "constraint name invalid: " + c.error);
    }
  }
  EXPECT_TRUE(validate_constraint_name(std::nullopt).ok());
}

TEST_F(ConstraintFixture, NewMovesOffsetToRhs) {
  auto c = Constraint::new_(expr_x(3.0), 10.0, Comparator::Le, "cap");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->lhs.offset, 0.0);
  EXPECT_EQ(c->rhs, 7.0);
  EXPECT_EQ(c->lhs.linear.get(x.index()), 1.0);
  EXPECT_EQ(c->name, "cap");
  EXPECT_FALSE(c->auto_name);

  // The whole constant moves, a non-finite one too: the left side keeps
  // an offset of 0.0, never offset - offset.
  struct Case {
    double offset, rhs, want;
  };
  for (const Case& k : {Case{kInf, 1.0, -kInf}, Case{-kInf, 1.0, kInf}, Case{kNaN, 1.0, kNaN},
                        Case{-0.0, 1.0, 1.0}, Case{2.0, kInf, kInf}}) {
    SCOPED_TRACE(k.offset);
    auto c = Constraint::new_(expr_x(k.offset), k.rhs, Comparator::Ge, std::nullopt);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->lhs.offset, 0.0);
    EXPECT_FALSE(std::signbit(c->lhs.offset));
    EXPECT_TRUE(c->rhs == k.want || (std::isnan(c->rhs) && std::isnan(k.want))) << c->rhs;
  }

  auto bad = Constraint::new_(expr_x(), 1.0, Comparator::Eq, "nan1");
  EXPECT_EQ(bad.error().kind(), ErrorKind::ConstraintNameInvalid);
}

TEST_F(ConstraintFixture, GeneratedNamesAreUniqueAcrossThreads) {
  const Constraint first = unnamed();
  ASSERT_EQ(first.name.substr(0, 1), "c");
  EXPECT_TRUE(first.auto_name);
  const std::uint64_t base = std::stoull(first.name.substr(1));
  // A given name does not advance the counter.
  named("given");
  EXPECT_EQ(unnamed().name, "c" + std::to_string(base + 1));

  std::vector<std::vector<std::string>> per_thread(4);
  std::vector<std::thread> threads;
  for (auto& names : per_thread)
    threads.emplace_back([&names] {
      for (int i = 0; i < 500; ++i) names.push_back(next_generated_constraint_name());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& names : per_thread) all.insert(names.begin(), names.end());
  EXPECT_EQ(all.size(), 2000u);
}

TEST_F(ConstraintFixture, AddNamesAndDuplicates) {
  ConstraintCollection cc;
  EXPECT_FALSE(cc.index_of("c0"));
  // Auto-named constraints take their position's name; a given name wins; a
  // constraint named at construction keeps its name.
  EXPECT_EQ(*cc.add(unnamed(), std::nullopt), "c0");
  EXPECT_EQ(*cc.add(unnamed(), std::nullopt), "c1");
  EXPECT_EQ(*cc.add(named("own"), std::nullopt), "own");
  EXPECT_EQ(*cc.add(unnamed(), std::string("given")), "given");
  EXPECT_EQ(keys(cc), (std::vector<std::string>{"c0", "c1", "own", "given"}));
  for (const auto& [k, c] : cc) {
    EXPECT_EQ(c.name, k);
    EXPECT_FALSE(c.auto_name);
  }

  // Duplicate before validity: a present invalid name reports the duplicate
  // (planted directly, as add never stores an invalid name).
  cc.data.emplace("9bad", named("tmp"));
  auto dup_invalid = cc.add(named("x1"), std::string("9bad"));
  EXPECT_EQ(dup_invalid.error().kind(), ErrorKind::DuplicateConstraintName);
  cc.data.erase("9bad");
  EXPECT_EQ(cc.add(named("x1"), std::string("9bad")).error().kind(),
            ErrorKind::ConstraintNameInvalid);

  // After removals the count (1) names a constraint that is still present:
  // the generated name moves on to the next free number.
  ASSERT_TRUE(cc.remove("c0").ok());
  ASSERT_TRUE(cc.remove("own").ok());
  EXPECT_EQ(keys(cc), (std::vector<std::string>{"c1", "given"}));
  ASSERT_TRUE(cc.remove("given").ok());
  ASSERT_TRUE(cc.add(named("c2"), std::nullopt).ok());
  EXPECT_EQ(*cc.add(unnamed(), std::nullopt), "c3");
  EXPECT_EQ(keys(cc), (std::vector<std::string>{"c1", "c2", "c3"}));
  // A chosen name is never moved on.
  EXPECT_EQ(cc.add(named("c1"), std::nullopt).error().display(), "duplicate constraint name: c1");
  EXPECT_EQ(cc.add(unnamed(), std::string("c2")).error().display(), "duplicate constraint name: c2");

  auto missing = cc.remove("nope");
  EXPECT_EQ(missing.error().display(), "no constraint for key: nope");
}

TEST_F(ConstraintFixture, RemoveKeepsOrderAndPositions) {
  ConstraintCollection cc;
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(cc.add(named(n), std::nullopt).ok());
  ASSERT_TRUE(cc.remove("b").ok());
  EXPECT_EQ(keys(cc), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cc.index_of("c"), 1u);
  EXPECT_EQ(cc.at_position(1).first, "c");
  EXPECT_FALSE(cc.index_of("C"));
  EXPECT_THROW(cc.at_position(2), ov::Fault);
}

// Removing every constraint one by one, in index order, in reverse and from
// the middle outwards, leaves the rest in order with positions that follow.
TEST_F(ConstraintFixture, RemovingOneByOneKeepsOrderAndPositions) {
  enum class Pick { First, Last, Middle };
  for (Pick pick : {Pick::First, Pick::Last, Pick::Middle}) {
    ConstraintCollection cc;
    std::vector<std::string> order;
    for (int i = 0; i < 60; ++i) {
      order.push_back("r" + std::to_string(i));
      ASSERT_TRUE(cc.add(named(order.back()), std::nullopt).ok());
    }
    while (!order.empty()) {
      const std::size_t at = pick == Pick::First ? 0 : pick == Pick::Last ? order.size() - 1 : order.size() / 2;
      ASSERT_TRUE(cc.remove(order[at]).ok());
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
      ASSERT_EQ(keys(cc), order);
      for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(cc.index_of(order[i]), i);
        ASSERT_EQ(cc.at_position(i).first, order[i]);
      }
    }
    // Unnamed adds after the drain count from the empty collection again.
    EXPECT_EQ(*cc.add(unnamed(), std::nullopt), "c0");
  }
}

TEST_F(ConstraintFixture, RemoveFirstKeepsOrder) {
  ConstraintCollection cc;
  for (const char* n : {"a", "b", "c", "d"}) ASSERT_TRUE(cc.add(named(n), std::nullopt).ok());
  cc.remove_first(0);
  EXPECT_EQ(keys(cc), (std::vector<std::string>{"a", "b", "c", "d"}));
  cc.remove_first(2);
  EXPECT_EQ(keys(cc), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(cc.index_of("d"), 1u);
  EXPECT_FALSE(cc.find("a"));
  EXPECT_THROW(cc.remove_first(3), ov::Fault);
  cc.remove_first(2);
  EXPECT_TRUE(cc.empty());
}

// Unnamed adds mixed with given "c{n}" names and removals (one by one and from
// the front) take the first free "c{n}" at or above the count, every time, and
// the removals keep the order of the rest.
TEST_F(ConstraintFixture, GeneratedNamesAndOrderAfterRemovals) {
  std::mt19937 rng(11);
  ConstraintCollection cc;
  std::vector<std::string> order;
  const Constraint proto = unnamed();
  for (int step = 0; step < 3000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 6) {
      std::size_t want = cc.size();
      while (cc.find("c" + std::to_string(want))) ++want;
      ASSERT_EQ(*cc.add(proto, std::nullopt), "c" + std::to_string(want)) << "step " << step;
      order.push_back("c" + std::to_string(want));
    } else if (op < 7) {
      std::string name = "c" + std::to_string(rng() % 400);
      if (cc.add(named(name), std::nullopt).ok()) order.push_back(std::move(name));
    } else if (op < 9 && !cc.empty()) {
      const std::size_t at = rng() % cc.size();
      ASSERT_TRUE(cc.remove(std::string(cc.at_position(at).first)).ok());
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (!cc.empty()) {
      const std::size_t count = rng() % (cc.size() / 4 + 1);
      cc.remove_first(count);
      order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
    }
    if (step % 100 == 0) {
      ASSERT_EQ(keys(cc), order) << "step " << step;
    }
  }
  EXPECT_EQ(keys(cc), order);
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(cc.index_of(order[i]), i);
}

// The generated name stays the first free "c{n}" at or above the count while
// collections are interleaved, copied and moved over one another, destroyed
// and rebuilt in the same storage, and edited on another thread: nothing
// learnt about one collection's names may carry over to another state.
TEST_F(ConstraintFixture, GeneratedNamesAcrossCollectionsCopiesAndThreads) {
  std::mt19937 rng(5);
  std::vector<std::optional<ConstraintCollection>> ccs(3);
  std::vector<std::vector<std::string>> orders(3);
  for (auto& cc : ccs) cc.emplace();
  const Constraint proto = unnamed();
  auto expected_name = [](const std::vector<std::string>& order) {
    std::set<std::string> taken(order.begin(), order.end());
    std::size_t want = order.size();
    while (taken.count("c" + std::to_string(want))) ++want;
    return "c" + std::to_string(want);
  };
  for (int step = 0; step < 4000; ++step) {
    const std::size_t i = rng() % 3, j = rng() % 3;
    ConstraintCollection& cc = *ccs[i];
    std::vector<std::string>& order = orders[i];
    const unsigned op = rng() % 20;
    if (op < 10) {
      const std::string want = expected_name(order);
      ASSERT_EQ(*cc.add(proto, std::nullopt), want) << "step " << step;
      order.push_back(want);
    } else if (op < 12) {
      std::string name = "c" + std::to_string(order.size() + rng() % 8);
      if (cc.add(named(name), std::nullopt).ok()) order.push_back(std::move(name));
    } else if (op < 15 && !order.empty()) {
      const std::size_t at = rng() % order.size();
      if (op == 14) {
        std::thread([&] { ASSERT_TRUE(cc.remove(order[at]).ok()); }).join();
      } else {
        ASSERT_TRUE(cc.remove(order[at]).ok());
      }
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (op < 16 && !order.empty()) {
      const std::size_t count = rng() % (order.size() / 2 + 1);
      cc.remove_first(count);
      order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
    } else if (op < 17 && i != j) {
      cc = *ccs[j];
      order = orders[j];
    } else if (op < 18 && i != j) {
      ConstraintCollection moved(*ccs[j]);
      cc = std::move(moved);
      order = orders[j];
    } else if (op < 19) {
      // A new collection in the same storage, holding a run of "c{n}" with a hole.
      ccs[i].reset();
      ccs[i].emplace();
      order.clear();
      const std::size_t hole = rng() % 6;
      for (std::size_t n = 0; n < 8; ++n) {
        if (n == hole) continue;
        order.push_back("c" + std::to_string(n + 2));
        ASSERT_TRUE(ccs[i]->add(named(order.back()), std::nullopt).ok());
      }
    } else {
      ConstraintCollection copy = cc;
      ASSERT_EQ(*copy.add(proto, std::nullopt), expected_name(order)) << "step " << step;
    }
  }
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(keys(*ccs[i]), orders[i]);
}

TEST_F(ConstraintFixture, ExtendWithPrefixNoRollback) {
  ConstraintCollection target;
  ASSERT_TRUE(target.add(named("p_y"), std::nullopt).ok());
  ConstraintCollection other;
  ASSERT_TRUE(other.add(named("x"), std::nullopt).ok());
  ASSERT_TRUE(other.add(named("y"), std::nullopt).ok());
  auto r = target.extend(other, std::string("p_"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "duplicate constraint name: p_y");
  EXPECT_EQ(keys(target), (std::vector<std::string>{"p_y", "p_x"}));

  ConstraintCollection fresh;
  auto ok = fresh.extend(other, std::string("p_"));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, (std::vector<std::string>{"p_x", "p_y"}));
  auto plain = fresh.extend(other, std::nullopt);
  EXPECT_EQ(*plain, (std::vector<std::string>{"x", "y"}));
}

TEST_F(ConstraintFixture, DebugText) {
  ConstraintCollection cc;
  ASSERT_TRUE(cc.add(named("a\"b"), std::nullopt).ok());
  std::string out;
  cc.append_debug_text(out);
  EXPECT_EQ(out.substr(0, 27), "{\"a\\\"b\": Constraint { lhs: ");
  EXPECT_NE(out.find(", rhs: 1.0, comparator: Le, name: \"a\\\"b\", auto_name: false }}"),
            std::string::npos);
}

}  // namespace
