/*
 * Sums every count of a solution into one 128-bit total.
 */
#include "text/solution_access.hpp"

namespace ov::text {

util::uint128_t total_count(const core::Solution& s) {
  util::uint128_t total = 0;
  for (std::uint64_t c : s.counts) total += c;
  return total;
}

}  // namespace ov::text
