/*
 * Exercises the variable environment: name rules, bound resolution per vtype, adding one or many
 * variables with an optional retry under a derived name, inverted-binary twins, equality, deep
 * cloning, removal and the existence query. SharedEnvironment is the handle under test. Its read
 * and write give direct access to the underlying Environment, which the existence checks compare
 * against index by index. Several tests state the expected outcome through a second path, such as
 * a one-by-one clone or the table itself, rather than fixed values, so those paths must keep
 * agreeing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "special_floats.hpp"

namespace {

using namespace ov::core;
using ov::ErrorKind;

// Lets table rows pass given lazy bounds, while std::nullopt stands for no bounds supplied at all.
std::optional<LazyBounds> lazy(LazyBound lo, LazyBound up) { return LazyBounds{lo, up}; }

TEST(VariableNames, StartAndAllowedCharacters) {
  // The same string is the expected second payload for every row that fails after the first
  // character.
  const std::string reason = allowed_characters_reason();
  EXPECT_EQ(reason,
            "must only contain alphanumeric characters or one of:\n  '_', '.', ',', ';', '(', ')', "
            "'{', '}', '\"', '\u2018', '\u2019', ''', '@', '#', '!', '$', '%', '&', '?'");
  struct Case {
    std::string name;
    const char* reason;  // nullptr: accepted
  };
  const char* must_start = "must start with an alphabetic character.";
  // Both checks accept only ASCII letters here. é fails as a first character with must_start and
  // as a later one with reason. Malformed, cut or overlong UTF-8 after a valid start fails with
  // reason.
  const Case cases[] = {
      {"", must_start},           {"1x", must_start},
      {"_x", must_start},         {"\u00e9t\u00e9", must_start},
      {"x1", nullptr},            {"Ab.c,d", nullptr},
      {"a(b)", nullptr},          {"x\u2018y\u2019", nullptr},
      {"a{}\"'@#!$%&?;_", nullptr}, {"x y", reason.c_str()},
      {"x-y", reason.c_str()},    {"caf\u00e9", reason.c_str()},
      {"x\xff", reason.c_str()},  {"x\u2019\xe2\x80", reason.c_str()},
      // Overlong forms of an allowed low line and of U+2018.
      {"x\xc1\x9f", reason.c_str()}, {"x\xf0\x82\x80\x98", reason.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto st = validate_variable_name(c.name);
    if (!c.reason) {
      EXPECT_TRUE(st.ok());
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().kind(), ErrorKind::VariableNameInvalid);
      // A refused name travels as text() and its reason as second(); display combines the two.
      EXPECT_EQ(st.error().text(), c.name);
      EXPECT_EQ(st.error().second(), c.reason);
    }
  }
}

TEST(Bounds, ResolutionPerVtype) {
  using LB = LazyBound;
  struct Case {
    Vtype vtype;
    std::optional<LazyBounds> lazy;
    std::optional<Bounds> expect;  // nullopt: InvalidBounds
    const char* error = "";
  };
  // With no bounds given, each vtype gets its defaults. Binary and Spin refuse any lazy bounds,
  // even both not given or equal to their defaults. Integer refuses fractional, infinite-upper and
  // NaN-lower bounds, yet keeps 5 above 1 unchanged, so resolution does not order the pair. For
  // Real, a lower bound not given becomes 0 and an upper not given stays unlimited. Explicit
  // infinities are kept as values, unlike unlimited. A NaN on both sides gives one combined
  // message.
  const Case cases[] = {
      {Vtype::Binary, std::nullopt, Bounds{Bound::of(0), Bound::of(1)}},
      {Vtype::Spin, std::nullopt, Bounds{Bound::of(-1), Bound::of(1)}},
      {Vtype::Integer, std::nullopt, Bounds{Bound::of(0), Bound::unlimited()}},
      {Vtype::Binary, lazy(LB::not_given(), LB::not_given()), std::nullopt,
       "cannot set bounds for vtype Binary"},
      {Vtype::Spin, lazy(LB::of(-1), LB::of(1)), std::nullopt, "cannot set bounds for vtype Spin"},
      {Vtype::Integer, lazy(LB::of(0.5), LB::of(2.5)), std::nullopt,
       "Invalid lower and upper bound for integer variable."},
      {Vtype::Integer, lazy(LB::of(0), LB::of(kInf)), std::nullopt,
       "Invalid upper bound for integer variable."},
      {Vtype::Integer, lazy(LB::of(NAN), LB::unlimited()), std::nullopt,
       "Invalid lower bound for integer variable."},
      {Vtype::Integer, lazy(LB::of(5), LB::of(1)), Bounds{Bound::of(5), Bound::of(1)}},
      {Vtype::Real, lazy(LB::not_given(), LB::of(10)), Bounds{Bound::of(0), Bound::of(10)}},
      {Vtype::Real, lazy(LB::unlimited(), LB::not_given()),
       Bounds{Bound::unlimited(), Bound::unlimited()}},
      {Vtype::InvertedBinary, lazy(LB::not_given(), LB::not_given()),
       Bounds{Bound::of(0), Bound::of(1)}},
      {Vtype::Real, lazy(LB::of(NAN), LB::of(10)), std::nullopt, "Invalid lower bound: NaN."},
      {Vtype::Real, lazy(LB::unlimited(), LB::of(-NAN)), std::nullopt,
       "Invalid upper bound: NaN."},
      {Vtype::InvertedBinary, lazy(LB::of(NAN), LB::of(NAN)), std::nullopt,
       "Invalid lower and upper bound: NaN."},
      {Vtype::Real, lazy(LB::of(-kInf), LB::of(kInf)), Bounds{Bound::of(-kInf), Bound::of(kInf)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(vtype_name(c.vtype)));
    auto r = LazyBounds::resolve(c.lazy, c.vtype);
    if (c.expect) {
      ASSERT_TRUE(r.ok()) << r.error().display();
      // The comparison uses Bounds' own ==, so an explicit infinity and unlimited count as
      // different.
      EXPECT_TRUE(*r == *c.expect);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), std::string("invalid bounds: ") + c.error);
    }
  }
}

// A NaN bound is refused when the variable is made, so every environment
// equals itself and its copies.
TEST(Environment, NaNBoundIsRefusedAtCreation) {
  SharedEnvironment env;
  auto r = env.add_variable("r", Vtype::Real, lazy(LazyBound::of(NAN), LazyBound::unlimited()));
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidBounds);
  // The fallback path checks bounds the same way, and its error comes back unchanged.
  auto retried = env.add_variable_with_fallback("r", Vtype::Real,
                                                lazy(LazyBound::of(0), LazyBound::of(NAN)));
  EXPECT_EQ(retried.error().display(), "invalid bounds: Invalid upper bound: NaN.");
  EXPECT_EQ(env.num_variables(), 0u);
  // A refused add uses up no index.
  EXPECT_EQ(env.next_idx(), 0u);
}

TEST(Environment, AddingChecksInOrder) {
  SharedEnvironment env;
  auto x = env.add_variable("x", Vtype::Binary, std::nullopt);
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x->index(), 0u);
  // Name rules before "taken" before bounds.
  auto bad = env.add_variable("1x", Vtype::Binary, lazy(LazyBound::of(0), LazyBound::of(1)));
  EXPECT_EQ(bad.error().kind(), ErrorKind::VariableNameInvalid);
  auto taken = env.add_variable("x", Vtype::Binary, lazy(LazyBound::of(0), LazyBound::of(1)));
  EXPECT_EQ(taken.error().display(), "variable exists: x");
  // Failed adds leave next_idx where the one success put it.
  EXPECT_EQ(env.next_idx(), 1u);
  EXPECT_EQ(env.num_variables(), 1u);
}

TEST(Environment, FallbackRetriesOnceUnderDerivedName) {
  SharedEnvironment env;
  ASSERT_TRUE(env.add_variable("x", Vtype::Binary, std::nullopt).ok());
  auto second = env.add_variable_with_fallback("x", Vtype::Binary, std::nullopt);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second->name(), "x_bM");  // Sqids of [0]
  // The retry gets the next index after x's 0.
  EXPECT_EQ(second->index(), 1u);
  auto third = env.add_variable_with_fallback("x", Vtype::Binary, std::nullopt);
  // There is only one retry: the third call derives the same name, finds it taken and returns that
  // clash.
  EXPECT_EQ(third.error().display(), "variable exists: x_bM");
  // The retry resolves the bounds the first attempt never reached.
  ASSERT_TRUE(env.add_variable("y", Vtype::Binary, std::nullopt).ok());
  auto bounds = env.add_variable_with_fallback("y", Vtype::Spin,
                                               lazy(LazyBound::of(0), LazyBound::not_given()));
  EXPECT_EQ(bounds.error().kind(), ErrorKind::InvalidBounds);
  // Other errors pass through unchanged.
  EXPECT_EQ(env.add_variable_with_fallback("_y", Vtype::Binary, std::nullopt).error().kind(),
            ErrorKind::VariableNameInvalid);
}

TEST(Environment, AddingManyIsAllOrNothingWithTheOneByOneOutcome) {
  struct Case {
    std::vector<std::string> names;
    bool fallback;
    Vtype vtype;
    std::optional<LazyBounds> bounds;
  };
  const auto some = lazy(LazyBound::of(0), LazyBound::of(3));
  // Each row runs twice: one name at a time on a deep clone, and as a single batch on the
  // original. The batch must either fail with exactly the first one-by-one error and change
  // nothing, or succeed and match the clone.
  const Case cases[] = {
      {{"a0", "a1", "a2"}, false, Vtype::Binary, std::nullopt},
      {{"a0", "x", "a2"}, false, Vtype::Binary, std::nullopt},    // clash with the environment
      {{"a0", "a0"}, false, Vtype::Binary, std::nullopt},         // clash within the call
      {{"a0", "a0", "a0"}, true, Vtype::Binary, std::nullopt},    // the retry name is taken by the call
      {{"x", "x_bM"}, true, Vtype::Binary, std::nullopt},         // the retry takes a later cell's name
      {{"a0", "x", "a1"}, true, Vtype::Integer, some},
      {{"a0", "9b"}, true, Vtype::Binary, std::nullopt},          // an invalid name after valid ones
      {{"x", "a0"}, true, Vtype::Binary, some},                   // bounds refused after the retry
      {{}, false, Vtype::Binary, some},
  };
  for (const Case& c : cases) {
    SharedEnvironment env;
    ASSERT_TRUE(env.add_variable("x", Vtype::Binary, std::nullopt).ok());
    // The clone starts from the same next index, so both sides number new variables alike.
    SharedEnvironment one_by_one = env.deep_clone();
    std::optional<std::string> expected_error;
    for (const auto& name : c.names) {
      auto added = c.fallback ? one_by_one.add_variable_with_fallback(name, c.vtype, c.bounds)
                              : one_by_one.add_variable(name, c.vtype, c.bounds);
      if (!added.ok()) {
        expected_error = added.error().display();
        // Stops at the first failure, as the batch is expected to.
        break;
      }
    }
    auto batch = env.add_variables(c.names, c.vtype, c.bounds, c.fallback);
    if (expected_error) {
      ASSERT_FALSE(batch.ok());
      EXPECT_EQ(batch.error().display(), *expected_error);
      // All or nothing: even after valid names earlier in the call, only x remains and index 1 is
      // still unused.
      EXPECT_EQ(env.next_idx(), 1u);
      EXPECT_EQ(env.num_variables(), 1u);
    } else {
      ASSERT_TRUE(batch.ok()) << batch.error().display();
      EXPECT_TRUE(env.eq(one_by_one));
      // eq ignores indices, so next_idx is compared on its own.
      EXPECT_EQ(env.next_idx(), one_by_one.next_idx());
    }
  }
}

TEST(Environment, TwinsArePairedAndReused) {
  SharedEnvironment env;
  VarRef x = *env.add_variable("x", Vtype::Binary, std::nullopt);
  VarRef s = *env.add_variable("s", Vtype::Spin, std::nullopt);
  // not_ on a binary creates its twin at the next index, named with a leading "~", typed
  // InvertedBinary and bounded 0 to 1.
  auto nx = x.not_();
  ASSERT_TRUE(nx.ok());
  EXPECT_EQ(nx->index(), 2u);
  EXPECT_EQ(*nx->name(), "~x");
  EXPECT_EQ(*nx->vtype(), Vtype::InvertedBinary);
  EXPECT_TRUE(*nx->bounds() == (Bounds{Bound::of(0), Bound::of(1)}));
  // Repeated calls return the same twin, and not_ on the twin leads back to the binary.
  EXPECT_EQ(x.not_()->index(), nx->index());
  EXPECT_EQ(nx->not_()->index(), x.index());
  // A Spin variable has no twin.
  EXPECT_EQ(s.not_().error().display(), "unsupported operation: not");
  // A twin stands for 1 - its binary and leaves with it; a new x gets a new
  // twin under the freed name.
  ASSERT_TRUE(env.remove_variable(x.index()));
  // Removing x removes its twin at index 2 as well, which frees the name ~x.
  EXPECT_FALSE(env.contains(nx->index()));
  EXPECT_EQ(env.get_variable("~x").error().display(), "variable does not exist: ~x");
  VarRef x2 = *env.add_variable("x", Vtype::Binary, std::nullopt);
  // The new x takes index 3 and its twin index 4; the removed indices are not reused.
  EXPECT_EQ(x2.not_()->index(), 4u);
  // A removed twin leaves its binary, which makes a new one on request.
  ASSERT_TRUE(env.remove_variable(4));
  EXPECT_TRUE(env.contains(x2.index()));
  // Asking again after the twin is gone creates a fresh one at the next index.
  EXPECT_EQ(x2.not_()->index(), 5u);
  SharedEnvironment env2;
  // An inverted binary added directly has no counterpart.
  VarRef lone = *env2.add_variable("lone", Vtype::InvertedBinary, std::nullopt);
  // This is a separate kind from VariableNotExisting: the variable exists but cannot be inverted.
  EXPECT_EQ(lone.not_().error().kind(), ErrorKind::InvalidInversion);
  // Deleted and never-assigned indices.
  VarRef ghost(env, 99);
  EXPECT_EQ(ghost.name().error().display(), "variable does not exist: 99");
  EXPECT_EQ(ghost.vtype().error().kind(), ErrorKind::VariableNotExisting);
  EXPECT_EQ(ghost.bounds().error().kind(), ErrorKind::VariableNotExisting);
  EXPECT_EQ(ghost.not_().error().kind(), ErrorKind::VariableNotExisting);
}

TEST(Environment, EqualityIgnoresOrderIdsAndTwins) {
  SharedEnvironment a, b;
  ASSERT_TRUE(a.add_variable("x", Vtype::Binary, std::nullopt).ok());
  ASSERT_TRUE(a.add_variable("n", Vtype::Integer, lazy(LazyBound::of(1), LazyBound::of(5))).ok());
  ASSERT_TRUE(b.add_variable("n", Vtype::Integer, lazy(LazyBound::of(1), LazyBound::of(5))).ok());
  ASSERT_TRUE(b.add_variable("x", Vtype::Binary, std::nullopt).ok());
  // a and b add the same variables in opposite order, so their indices differ, yet they compare
  // equal.
  EXPECT_TRUE(a.eq(b));
  EXPECT_TRUE(a.eq(a));  // one environment on both sides must not deadlock
  ASSERT_TRUE(a.get_variable("x")->not_().ok());
  EXPECT_FALSE(a.eq(b));  // a now has ~x
  ASSERT_TRUE(b.get_variable("x")->not_().ok());
  EXPECT_TRUE(a.eq(b));
  SharedEnvironment c;
  // c differs from a only in n's upper bound, unlimited instead of 5, which is enough for
  // inequality.
  ASSERT_TRUE(c.add_variable("n", Vtype::Integer, lazy(LazyBound::of(1), LazyBound::unlimited())).ok());
  ASSERT_TRUE(c.add_variable("x", Vtype::Binary, std::nullopt).ok());
  ASSERT_TRUE(c.get_variable("x")->not_().ok());
  EXPECT_FALSE(a.eq(c));
}

TEST(Environment, DeepCloneIsIndependent) {
  SharedEnvironment a;
  ASSERT_TRUE(a.add_variable("x", Vtype::Binary, std::nullopt).ok());
  ASSERT_TRUE(a.get_variable("x")->not_().ok());
  SharedEnvironment b = a.deep_clone();
  // The clone gets a new id but equal contents.
  EXPECT_FALSE(a.id() == b.id());
  EXPECT_TRUE(a.eq(b));
  EXPECT_EQ(b.get_variable("x")->not_()->index(), 1u);  // counterpart copied
  auto y = b.add_variable("y", Vtype::Real, std::nullopt);
  EXPECT_EQ(y->index(), 2u);  // continues from the source's next index
  EXPECT_EQ(a.num_variables(), 2u);
  // Adding to b leaves a with its two variables, so the two no longer compare equal.
  EXPECT_FALSE(a.eq(b));
}

TEST(Environment, RemovalKeepsOrderAndNeverReusesIndices) {
  SharedEnvironment env;
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(env.add_variable(n, Vtype::Real, std::nullopt).ok());
  EXPECT_TRUE(env.remove_variable(1));
  // A second removal of the same index reports false.
  EXPECT_FALSE(env.remove_variable(1));
  auto vars = env.variables();
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(*vars[0].name(), "a");
  EXPECT_EQ(*vars[1].name(), "c");
  // A missing index is reported by its number where a name would go.
  EXPECT_EQ(VarRef(env, 1).check().error().display(), "variable does not exist: 1");
  auto b2 = env.add_variable("b", Vtype::Real, std::nullopt);  // the name is free again
  // The freed name is reused, but the new variable takes index 3, not 1.
  EXPECT_EQ(b2->index(), 3u);
  EXPECT_EQ(*env.vtype_of_name("b"), Vtype::Real);
  EXPECT_EQ(env.get_variable("zz").error().display(), "variable does not exist: zz");
}

// Existence is answered without the lock while no variable was ever removed:
// every change (adds, twins, removal, copies) must keep that answer exact.
TEST(Environment, ExistenceFollowsEveryChange) {
  SharedEnvironment env;
  auto exists = [](const SharedEnvironment& e, std::uint32_t i) {
    // Each query is answered through check() and through contains(), and the two must agree.
    const bool ok = VarRef(e, i).check().ok();
    EXPECT_EQ(ok, e.contains(i)) << i;
    return ok;
  };
  EXPECT_FALSE(exists(env, 0));
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(env.add_variable(n, Vtype::Binary, std::nullopt).ok());
  EXPECT_TRUE(exists(env, 2));
  EXPECT_FALSE(exists(env, 3));
  ASSERT_EQ(env.get_variable("a")->not_()->index(), 3u);  // a twin is a write too
  EXPECT_TRUE(exists(env, 3));
  // Index 3 is below next_idx, yet after removal it must read as absent.
  ASSERT_TRUE(env.remove_variable(3));  // the last index
  EXPECT_FALSE(exists(env, 3));
  ASSERT_TRUE(env.remove_variable(1));
  EXPECT_EQ(VarRef(env, 1).check().error().display(), "variable does not exist: 1");
  // A removal in the middle leaves its neighbours 0 and 2 present.
  for (std::uint32_t i : {0u, 2u}) EXPECT_TRUE(exists(env, i));
  ASSERT_EQ(env.add_variable("d", Vtype::Binary, std::nullopt)->index(), 4u);
  EXPECT_TRUE(exists(env, 4));
  EXPECT_FALSE(exists(env, 1));
  SharedEnvironment copy = env.deep_clone();
  // The clone keeps the holes at 1 and 3 and treats 5, its next index, as absent.
  for (std::uint32_t i : {1u, 3u, 5u}) EXPECT_FALSE(exists(copy, i));
  for (std::uint32_t i : {0u, 2u, 4u}) EXPECT_TRUE(exists(copy, i));
}

// Existence comes from ranges of free indices kept beside the table, never
// from the entries: after any removals, and for tables handed over whole with
// holes (a decoder's), it must agree with the entries index by index.
void expect_existence_agrees(const SharedEnvironment& env, std::uint32_t upto) {
  env.read([&](const Environment& e) {
    for (std::uint32_t i = 0; i < upto; ++i) {
      // contains must match a direct lookup in the table for every index below upto, including
      // those at and past next_idx.
      ASSERT_EQ(env.contains(i), e.find(i) != nullptr) << i;
    }
  });
}

TEST(Environment, ExistenceAgreesWithTheTableAfterRemovals) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SharedEnvironment env;
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(env.add_variable("v" + std::to_string(i), Vtype::Real, std::nullopt).ok());
    }
    std::vector<std::uint32_t> order(40);
    std::iota(order.begin(), order.end(), 0u);
    // The fixed seed makes the removal order, and so any failure, repeat.
    std::shuffle(order.begin(), order.end(), rng);
    // Removals join ranges from below, from above and across; adds in between
    // move next_idx past them.
    for (std::size_t k = 0; k < order.size(); ++k) {
      ASSERT_TRUE(env.remove_variable(order[k]));
      // Every seventh removal is followed by an add, which moves next_idx past the freed ranges.
      if (k % 7 == 0) {
        ASSERT_TRUE(env.add_variable("w" + std::to_string(k), Vtype::Binary, std::nullopt).ok());
      }
      // Checking two past next_idx covers indices never assigned; the clone's copy of the free
      // ranges is checked too.
      expect_existence_agrees(env, env.next_idx() + 2);
      expect_existence_agrees(env.deep_clone(), env.next_idx() + 2);
    }
  }
}

TEST(Environment, ExistenceInTablesWithHoles) {
  Environment::VariableMap vars;
  Environment::NameMap names;
  // This leaves holes at 0, 1, 4 and 6 to 8 below the last entry.
  for (std::uint32_t i : {5u, 2u, 3u, 9u}) {  // not in index order
    vars.emplace(i, Variable{"v" + std::to_string(i), Vtype::Real, default_bounds(Vtype::Real), std::nullopt});
    names.emplace("v" + std::to_string(i), i);
  }
  // A next index one below the uint32 maximum tests that the range ends near the top do not wrap;
  // far + 1 is the maximum itself.
  const std::uint32_t far = std::numeric_limits<std::uint32_t>::max() - 1;
  SharedEnvironment env(Environment::from_parts(vars, names, far));
  expect_existence_agrees(env, 12);
  for (std::uint32_t i : {far - 1, far, far + 1}) EXPECT_FALSE(env.contains(i)) << i;
  // A removal through a plain write is caught as well.
  env.write([](Environment& e) { ASSERT_TRUE(e.remove_variable(3)); });
  expect_existence_agrees(env, 12);
  // An empty table with next index 3: indices 0 to 3 must all read as absent.
  SharedEnvironment none(Environment::from_parts({}, {}, 3));
  expect_existence_agrees(none, 4);
}

TEST(VtypeFlags, Text) {
  VtypeFlags f;
  EXPECT_EQ(f.text(), "");
  f.insert(Vtype::Real);
  f.insert(Vtype::Binary);
  f.insert(Vtype::Spin);
  // The flags print joined by " | " in a fixed order, not in insertion order, and an empty set
  // prints as an empty string.
  EXPECT_EQ(f.text(), "Binary | Spin | Real");
}

}  // namespace
