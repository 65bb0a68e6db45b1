/*
 * Tests IndexPositions, which gives each distinct uint32 index a dense position in the order it
 * was first inserted and answers lookups by index. The table cases check positions, the listed
 * indices and misses before and after far indices appear, and a second test checks the pair that
 * insert returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/index_positions.hpp"

namespace {

using ov::core::IndexPositions;

// Positions follow first insertion, and stay when the map turns from its
// array into a hash map on meeting a far index.
TEST(IndexPositions, FirstInsertionOrderAcrossTheSwitchToHashing) {
  // Near the top of the uint32 range, so every case that holds it takes the hashed form.
  const std::uint32_t far = 0xFFFFFFFEu;
  struct Case {
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> distinct;
  };
  const Case cases[] = {
      {{}, {}},
      {{5, 3, 5, 0}, {5, 3, 0}},
      {{far}, {far}},
      {{2, 9, far, 2, 7, far - 1}, {2, 9, far, 7, far - 1}},
  };
  for (const auto& c : cases) {
    const IndexPositions positions(c.indices);
    ASSERT_EQ(positions.size(), c.distinct.size());
    EXPECT_EQ(std::vector<std::uint32_t>(positions.indices().begin(), positions.indices().end()),
              c.distinct);
    for (std::uint32_t p = 0; p < c.distinct.size(); ++p) EXPECT_EQ(positions.find(c.distinct[p]), p);
    // far - 2 and 0xFFFFFFFF sit right beside stored far values, so a hashed lookup must still
    // miss them exactly.
    for (std::uint32_t absent : {1u, 4u, 100000u, far - 2, 0xFFFFFFFFu})
      EXPECT_FALSE(positions.contains(absent)) << absent;
  }
}

TEST(IndexPositions, InsertTellsWhetherTheIndexIsNew) {
  IndexPositions positions;
  // The pair is the position and whether the index was new; a repeat gives back its first position
  // with false.
  EXPECT_EQ(positions.insert(4), std::make_pair(0u, true));
  EXPECT_EQ(positions.insert(0xFFFFFFF0u), std::make_pair(1u, true));
  EXPECT_EQ(positions.insert(4), std::make_pair(0u, false));
  EXPECT_EQ(positions.insert(0xFFFFFFF0u), std::make_pair(1u, false));
  EXPECT_EQ(positions.find(5), IndexPositions::kNone);
}

}  // namespace
