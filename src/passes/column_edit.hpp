// A run of insertions and order-keeping removals on a solution's columns,
// each O(1): the columns are taken out once (or only read, when the caller
// keeps the solution), removals leave holes, and the columns go back in
// their final order once. Editing the store in place
// costs O(columns) per removal, which the backward functions would pay once
// per variable they map.
//
// Same results as the store's own operations in the same sequence: an
// inserted name that is present replaces its column in place, otherwise it
// goes last; a removal keeps the order of the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/solution.hpp"

namespace ov::passes {

class ColumnEdit {
 public:
  // Takes every column out of `columns` until finish().
  explicit ColumnEdit(core::SampleColumns& columns);
  // Reads the columns of `source`, which must outlive the edit unchanged;
  // finish() puts the result into `out` (empty), copying the columns kept.
  // Nothing is copied that the edit replaces or removes.
  ColumnEdit(const core::SampleColumns& source, core::SampleColumns& out);
  ColumnEdit(const ColumnEdit&) = delete;
  ColumnEdit& operator=(const ColumnEdit&) = delete;

  const core::SampleColumn* find(std::string_view name) const;
  void insert(std::string name, core::SampleColumn column);
  std::optional<core::SampleColumn> remove(std::string_view name);
  // Puts the remaining columns back, in order.
  void finish() &&;

 private:
  struct Slot {
    std::string name;
    const core::SampleColumn* kept = nullptr;  // a source column, until replaced
    core::SampleColumn column;
    bool live = true;
    const core::SampleColumn& value() const { return kept ? *kept : column; }
  };
  core::SampleColumns& columns_;
  std::vector<Slot> slots_;
  util::IndexMap<std::string, std::size_t> position_;
};

}  // namespace ov::passes
