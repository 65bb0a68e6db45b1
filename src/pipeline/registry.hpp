// The process-wide registry of backward functions, keyed by pass id, and the
// walk that maps a solution of a transformed model back through a record.
//
// Promises:
//  - The registry's lock is held only while one id is inserted or looked up,
//    never while a backward function runs: a backward function may map
//    another record back, and other threads may walk at the same time.
//  - A failing walk drops the solution it was given (callers pass a copy).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/solution.hpp"
#include "pipeline/errors.hpp"
#include "pipeline/record.hpp"

namespace ov::pipeline {

using BackwardFn = std::function<TResult<core::Solution>(const ErasedArtifact&, core::Solution)>;

class BackwardRegistry {
 public:
  // The one registry of the process, made empty on first use and never freed.
  static BackwardRegistry& instance();

  // Replaces any function under the id.
  void insert(std::string id, BackwardFn fn);
  // The function under the id, or null. The caller runs it after the lock
  // is released.
  std::shared_ptr<const BackwardFn> lookup(std::string_view id) const;

 private:
  BackwardRegistry() = default;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const BackwardFn>, Hash, std::equal_to<>> map_;
};

// Maps `solution` back through `record`: objective values become raw
// energies, then the entries are visited last to first (nested records at
// their entry's place, each starting the same way); analysis entries are
// skipped, transform and composite entries go through the function
// registered under their pass id (UnregisteredBackward without one). A
// record nesting deeper than kMaxRecordDepth (only buildable by hand) fails
// with RecordTooDeep when the walk reaches the level past it.
TResult<core::Solution> record_backward(const TransformationRecord& record, core::Solution solution);

}  // namespace ov::pipeline
