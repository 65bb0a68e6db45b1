/*
 * Tests Boxed<std::vector<std::string>> as an optional value kept in separate storage. Copies get
 * their own storage. Moves hand over the very same held object and leave the source empty.
 * Self-assignment keeps the value, emplace may build from the old value, and equality looks at
 * presence before values. Addresses taken with &* tell a copy from a move.
 */
#include "util/boxed.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ov::util {
namespace {

using Box = Boxed<std::vector<std::string>>;

TEST(Boxed, CopiesAreDeepAndAssignmentFollowsTheSource) {
  Box a(std::vector<std::string>{"x", "y"});
  Box b = a;
  b->push_back("z");
  EXPECT_EQ(a->size(), 2u);
  EXPECT_EQ(b->size(), 3u);

  struct Case {
    Box target;
    Box source;
  };
  const Case cases[] = {
      {Box(), Box(std::vector<std::string>{"s"})},
      {Box(std::vector<std::string>{"t", "u"}), Box(std::vector<std::string>{"s"})},
      {Box(std::vector<std::string>{"t"}), Box()},
      {Box(), Box()},
  };
  for (const Case& c : cases) {
    // The target is copied out of the const table before it is assigned. The four cases cover
    // empty and full on each side.
    Box target = c.target;
    target = c.source;
    EXPECT_EQ(target, c.source);
    if (target) {
      // Different addresses show that assignment copied the value rather than sharing the source's
      // storage.
      EXPECT_NE(&*target, &*c.source);
    }
  }
  Box self(std::vector<std::string>{"s"});
  const Box& alias = self;
  // Copy-assigning an object to itself through a reference must keep its value.
  self = alias;
  EXPECT_EQ(self, std::vector<std::string>{"s"});
}

TEST(Boxed, MovesHandTheValueOverAndEmptyTheSource) {
  Box a(std::vector<std::string>{"x"});
  const std::vector<std::string>* held = &*a;
  Box b = std::move(a);
  EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): the promised state
  EXPECT_EQ(&*b, held);
  Box c;
  c = std::move(b);
  EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(&*c, held);
  Box& same = c;
  // A self-move must keep the same held object, not empty it.
  c = std::move(same);
  EXPECT_EQ(&*c, held);
}

TEST(Boxed, EmplaceMayReadTheOldValue) {
  Box a(std::vector<std::string>{"x", "y"});
  // The new vector is built from reverse iterators into the current one, so those elements must be
  // read before the old value goes.
  a.emplace(a->rbegin(), a->rend());
  EXPECT_EQ(a, (std::vector<std::string>{"y", "x"}));
  a.reset();
  EXPECT_EQ(a, std::nullopt);
  EXPECT_THROW((void)a.value(), std::bad_optional_access);
  EXPECT_EQ(a.value_or(std::vector<std::string>{"d"}), std::vector<std::string>{"d"});
  a = std::vector<std::string>{"v"};
  EXPECT_EQ(a.value(), std::vector<std::string>{"v"});
}

TEST(Boxed, EqualityComparesPresenceThenValues) {
  const Box none;
  const Box x(std::vector<std::string>{"x"});
  const Box y(std::vector<std::string>{"y"});
  EXPECT_EQ(none, Box());
  EXPECT_NE(none, x);
  EXPECT_NE(x, none);
  EXPECT_NE(x, y);
  EXPECT_EQ(x, Box(std::vector<std::string>{"x"}));
  // An empty box differs even from an empty vector, because presence is compared first.
  EXPECT_NE(none, std::vector<std::string>{});
}

}  // namespace
}  // namespace ov::util
