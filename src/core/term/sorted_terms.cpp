#include "core/term/sorted_terms.hpp"

#include <array>
#include <functional>

namespace ov::core::detail {

std::mutex& settle_mutex(const void* owner) {
  // Merges are rare (once per batch of out-of-order inserts), so a few shared
  // mutexes serve every container without a mutex in each of them.
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<const void*>{}(owner) / alignof(std::max_align_t) % stripes.size()];
}

}  // namespace ov::core::detail
