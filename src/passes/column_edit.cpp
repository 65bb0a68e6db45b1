/*
 * Stages column edits in a slot vector indexed by name, then writes the live slots back in slot
 * order on finish.
 */
#include "passes/column_edit.hpp"

namespace ov::passes {

ColumnEdit::ColumnEdit(core::SampleColumns& columns) : columns_(columns) {
  core::SampleColumns::Map& map = columns.map_mut();
  slots_.reserve(map.size());
  position_.reserve(map.size());
  for (auto it = map.begin(); it != map.end(); ++it) {
    // Each name maps to its slot index, which stays fixed because slots are only ever appended.
    position_.emplace(it->first, slots_.size());
    slots_.push_back(Slot{it->first, nullptr, std::move(it.value()), true});
  }
  // The store stays empty until finish puts the slots back.
  map.clear();
}

ColumnEdit::ColumnEdit(const core::SampleColumns& source, core::SampleColumns& out) : columns_(out) {
  const core::SampleColumns::Map& map = source.map();
  slots_.reserve(map.size());
  position_.reserve(map.size());
  for (const auto& [name, column] : map) {
    position_.emplace(name, slots_.size());
    slots_.push_back(Slot{name, &column, {}, true});
  }
}

const core::SampleColumn* ColumnEdit::find(std::string_view name) const {
  const std::size_t* pos = position_.find_ptr(name);
  return pos ? &slots_[*pos].value() : nullptr;
}

void ColumnEdit::insert(std::string name, core::SampleColumn column) {
  if (const std::size_t* pos = position_.find_ptr(name)) {
    // Clearing kept makes value() and finish use the new column instead of the source one.
    slots_[*pos].kept = nullptr;
    slots_[*pos].column = std::move(column);
    return;
  }
  position_.emplace(name, slots_.size());
  slots_.push_back(Slot{std::move(name), nullptr, std::move(column), true});
}

std::optional<core::SampleColumn> ColumnEdit::remove(std::string_view name) {
  const std::size_t* pos = position_.find_ptr(name);
  if (!pos) return std::nullopt;
  Slot& slot = slots_[*pos];
  // Only the index entry goes; the slot stays as a hole, so the other slots keep their indices and
  // order.
  position_.swap_remove(name);
  slot.live = false;
  // A read-only slot hands back a copy of its source column.
  if (slot.kept) return *slot.kept;
  return std::move(slot.column);
}

void ColumnEdit::finish() && {
  core::SampleColumns::Map& map = columns_.map_mut();
  map.reserve(position_.size());
  for (Slot& slot : slots_) {
    // Removed slots are skipped.
    if (!slot.live) continue;
    if (slot.kept) {
      map.emplace(std::move(slot.name), *slot.kept);
    } else {
      map.emplace(std::move(slot.name), std::move(slot.column));
    }
  }
  slots_.clear();
  position_.clear();
}

}  // namespace ov::passes
