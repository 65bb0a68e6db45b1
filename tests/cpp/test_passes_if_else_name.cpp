#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "passes/if_else/default_name.hpp"

namespace {

// The draw itself is random: only the shape and the alphabet can be checked.
TEST(IfElseDefaultName, IfElseHyphenAndTenAlphanumerics) {
  const std::string first = ov::passes::if_else_default_name();
  for (int i = 0; i < 200; ++i) {
    const std::string name = ov::passes::if_else_default_name();
    ASSERT_EQ(name.size(), 18u) << name;
    EXPECT_EQ(name.substr(0, 8), "if-else-");
    for (char c : std::string_view(name).substr(8)) {
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << name;
    }
    EXPECT_NE(name, first);
  }
}

}  // namespace
