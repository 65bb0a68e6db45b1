// Matching the variables of one expression to another environment by name,
// for content comparisons across environments.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/expression.hpp"
#include "core/index_positions.hpp"

namespace ov::core {

// How one variable maps into the other environment: its variable of the same
// name (Found), none of that name there (Missing), or no variable at that
// index in its own environment (Stale).
struct NameMatch {
  enum class State : std::uint8_t { Stale, Missing, Found } state;
  std::uint32_t index;
};
// Matches by variable index in the first environment; the first match given
// for an index stands.
class NameMatches {
 public:
  void reserve(std::size_t n) { matches_.reserve(n); }
  void add(std::uint32_t index, NameMatch match) {
    if (positions_.insert(index).second) matches_.push_back(match);
  }
  const NameMatch* find_ptr(std::uint32_t index) const {
    const std::uint32_t position = positions_.find(index);
    return position == IndexPositions::kNone ? nullptr : &matches_[position];
  }

 private:
  IndexPositions positions_;
  std::vector<NameMatch> matches_;  // by position in positions_
};

// The match of each of `indices` (variables of `from`) in `to`: all names are
// read under from's read lock, then looked up under to's, never both locks
// at once.
NameMatches match_names(const SharedEnvironment& from, std::span<const std::uint32_t> indices,
                        const SharedEnvironment& to);

// Every non-zero term of x and its constant, with its variables mapped by
// `match`, has the same coefficient in y (NaN never equal). A variable of x
// that is absent from `match` or Stale gives VariableNotExisting when its term
// is reached (terms before it may already have answered false).
Result<bool> matches_through(const Expression& x, const Expression& y, const NameMatches& match);

}  // namespace ov::core
