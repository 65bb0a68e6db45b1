#include "text/solution_access.hpp"

namespace ov::text {

std::uint64_t total_count(const core::Solution& s) {
  std::uint64_t total = 0;
  for (std::uint64_t c : s.counts) total = core::add_counts(total, c);
  return total;
}

}  // namespace ov::text
