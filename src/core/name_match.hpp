// Matching the variables of one expression to another environment by name,
// for content comparisons across environments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/expression.hpp"
#include "util/index_map.hpp"

namespace ov::core {

// How one variable maps into the other environment: its variable of the same
// name (Found), none of that name there (Missing), or no variable at that
// index in its own environment (Stale).
struct NameMatch {
  enum class State : std::uint8_t { Stale, Missing, Found } state;
  std::uint32_t index;
};
// Matches by variable index in the first environment. The first match given
// for an index stands. While the indices arrive as 0, 1, 2, ... (a whole
// environment nothing was removed from) they are kept in a plain vector, so
// that a lookup is one read; any other index moves them into a hash map.
class NameMatches {
 public:
  void reserve(std::size_t n) { dense_.reserve(n); }
  void add(std::uint32_t index, NameMatch match) {
    if (!sparse_ && index == dense_.size()) {
      dense_.push_back(match);
      return;
    }
    if (!sparse_) {
      sparse_.emplace();
      sparse_->reserve(dense_.capacity());
      for (std::size_t i = 0; i < dense_.size(); ++i) sparse_->emplace(static_cast<std::uint32_t>(i), dense_[i]);
      dense_ = {};
    }
    sparse_->emplace(index, match);
  }
  const NameMatch* find_ptr(std::uint32_t index) const {
    if (sparse_) return sparse_->find_ptr(index);
    return index < dense_.size() ? &dense_[index] : nullptr;
  }

 private:
  std::vector<NameMatch> dense_;
  std::optional<util::IndexMap<std::uint32_t, NameMatch>> sparse_;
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
