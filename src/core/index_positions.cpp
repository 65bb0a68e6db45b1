/*
 * Maps each distinct index to its insertion position, numbered 0, 1, 2, and so on. It uses a dense
 * table while the indices stay compact, then moves every entry to a hash map.
 */
#include "core/index_positions.hpp"

namespace ov::core {

IndexPositions::IndexPositions(std::span<const std::uint32_t> indices) {
  indices_.reserve(indices.size());
  for (std::uint32_t idx : indices) insert(idx);
}

std::pair<std::uint32_t, bool> IndexPositions::insert(std::uint32_t idx) {
  if (const std::uint32_t p = find(idx); p != kNone) return {p, false};
  const auto p = static_cast<std::uint32_t>(indices_.size());
  // Once switched to hashing, later inserts stay hashed.
  if (!hashed_ && !dense_enough(idx)) switch_to_hash();
  if (hashed_) {
    sparse_.emplace(idx, p);
  } else {
    // For example, inserting 10 first grows the table to 11 slots with slot 10 holding position 0.
    if (idx >= dense_.size()) dense_.resize(std::size_t{idx} + 1, kNone);
    dense_[idx] = p;
  }
  indices_.push_back(idx);
  return {p, true};
}

void IndexPositions::switch_to_hash() {
  sparse_.reserve(indices_.size() + 1);
  for (std::uint32_t p = 0; p < indices_.size(); ++p) sparse_.emplace(indices_[p], p);
  dense_ = {};
  hashed_ = true;
}

}  // namespace ov::core
