// Positions 0, 1, 2, ... for the variable indices an operation meets, in the
// order it first meets them. Per-variable tables of an operation are indexed
// by these positions, so their size follows the variables in use, never the
// environment's next index (a decoded environment may put that anywhere
// below 2^32).
//
// Lookups are a plain array access while the indices met are dense enough
// (the largest is below kDenseFactor times their number plus kDenseSlack);
// past that the map turns into a hash map for good. Memory is therefore
// linear in the number of indices inserted, whatever their values.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "util/index_map.hpp"

namespace ov::core {

class IndexPositions {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  IndexPositions() = default;
  // The indices in the given order; repeated ones keep their first position.
  explicit IndexPositions(std::span<const std::uint32_t> indices);

  // The position of idx: the next free one when idx is new (second: true).
  std::pair<std::uint32_t, bool> insert(std::uint32_t idx);
  // The position of idx, or kNone when it was never inserted.
  std::uint32_t find(std::uint32_t idx) const {
    if (!hashed_) return idx < dense_.size() ? dense_[idx] : kNone;
    const std::uint32_t* p = sparse_.find_ptr(idx);
    return p ? *p : kNone;
  }
  bool contains(std::uint32_t idx) const { return find(idx) != kNone; }
  // The number of indices inserted.
  std::size_t size() const { return indices_.size(); }
  // The indices by position.
  std::span<const std::uint32_t> indices() const { return indices_; }

 private:
  static constexpr std::size_t kDenseFactor = 4;
  static constexpr std::size_t kDenseSlack = 64;

  bool dense_enough(std::uint32_t idx) const {
    return idx < kDenseFactor * (indices_.size() + 1) + kDenseSlack;
  }
  void switch_to_hash();

  std::vector<std::uint32_t> indices_;
  std::vector<std::uint32_t> dense_;  // position by index, kNone where unused
  util::IndexMap<std::uint32_t, std::uint32_t> sparse_;  // position by index
  bool hashed_ = false;
};

}  // namespace ov::core
