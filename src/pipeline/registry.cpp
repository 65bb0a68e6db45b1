#include "pipeline/registry.hpp"

#include "util/stack_room.hpp"

namespace ov::pipeline {

BackwardRegistry& BackwardRegistry::instance() {
  // Leaked on purpose: nothing runs at unload, and walks on other threads
  // may still look it up while the process ends.
  static BackwardRegistry* registry = new BackwardRegistry();
  return *registry;
}

void BackwardRegistry::insert(std::string id, BackwardFn fn) {
  auto shared = std::make_shared<const BackwardFn>(std::move(fn));
  std::lock_guard lock(mutex_);
  map_.insert_or_assign(std::move(id), std::move(shared));
}

std::shared_ptr<const BackwardFn> BackwardRegistry::lookup(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(id);
  return it == map_.end() ? nullptr : it->second;
}

namespace {

// One artifact's backward step, in a frame of its own: the walk's frames
// stay small however deep the record nests.
[[gnu::noinline]] TStatus step_back(const PassEntry& entry, core::Solution& solution) {
  std::shared_ptr<const BackwardFn> fn = BackwardRegistry::instance().lookup(entry.pass_id);
  if (!fn) return TranspilerError::unregistered_backward(entry.pass_id);
  OV_ASSIGN(auto mapped, (*fn)(entry.artifact, std::move(solution)));
  solution = std::move(mapped);
  return Unit{};
}

TStatus walk(const TransformationRecord& record, core::Solution& solution, std::size_t level) {
  if (level > kMaxRecordDepth) return TranspilerError::record_too_deep();
  // Python code on the way back may map back again: each round trip walks
  // the record's levels before it reaches a hook that asks.
  if (!util::stack_has_room_to_nest()) return TranspilerError::stack_exhausted(TranspilerError::kMapBackDeeper);
  if (solution.obj_values) {
    solution.raw_energies = std::move(solution.obj_values);
    solution.obj_values.reset();
  }
  for (auto it = record.entries.rbegin(); it != record.entries.rend(); ++it) {
    const PassEntry& entry = *it;
    if (entry.has_record()) {
      OV_TRY(walk(entry.record, solution, level + 1));
    } else if (entry.has_artifact()) {
      OV_TRY(step_back(entry, solution));
    }
  }
  return Unit{};
}

}  // namespace

TResult<core::Solution> record_backward(const TransformationRecord& record, core::Solution solution) {
  OV_TRY(walk(record, solution, 1));
  return solution;
}

}  // namespace ov::pipeline
