/*
 * Maps each unordered pair to row min and column max of a sorted row table, so get, entry and
 * scale all reach the same single slot for a pair.
 */
#include "core/term/quadratic.hpp"

#include <algorithm>
#include <utility>

namespace ov::core {

double Quadratic::get(std::uint32_t a, std::uint32_t b) const {
  const std::uint32_t r = std::min(a, b);
  const std::uint32_t s = std::max(a, b);
  return adj_.with_entry(r, [s](const TwoVarTerm* row) { return row ? row->neighborhood.get(s) : 0.0; });
}

double& Quadratic::entry(std::uint32_t a, std::uint32_t b) {
  // Example: entry(5, 2) and entry(2, 5) both reach row 2, column 5.
  const auto [r, s] = std::minmax(a, b);
  return adj_.entry(r).neighborhood.entry(s).bias;
}

void Quadratic::scale(double x) {
  if (is_zero(x)) {
    adj_.clear();
    return;
  }
  for (TwoVarTerm& row : adj_.values_mut()) row.neighborhood.scale(x);
}

bool Quadratic::has_nonzero() const {
  return std::ranges::any_of(rows(),
                             [](const TwoVarTerm& r) { return r.neighborhood.has_nonzero(); });
}

}  // namespace ov::core
