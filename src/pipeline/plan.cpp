/*
 * Implements the analysis cache's map operations, the plan step's null check and destructor, and
 * the joining of a kind glyph with a pass name. The destructor and the file-local `t_waiting`
 * pointer work together: the outermost step that frees a nested plan owns a list on its stack, and
 * every step freed beneath it on the same thread queues its own lone nested plan there instead of
 * freeing it in place, so stack depth stays flat however deep plans nest.
 */
#include "pipeline/plan.hpp"

#include <type_traits>
#include <vector>

#include "fault/fault.hpp"

namespace ov::pipeline {

void AnalysisCache::insert(std::string key, CachedResult result) {
  map_.insert_or_assign(std::move(key), std::move(result));
}

void AnalysisCache::insert_all(const AnalysisCache& other) {
  for (const auto& [key, result] : other.map_) map_.insert_or_assign(key, result);
}

const CachedResult* AnalysisCache::get(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second;
}

void AnalysisCache::remove_all(std::span<const std::string> keys) {
  for (const std::string& key : keys) {
    // The string_view lookup needs no temporary string because the map's hash and equality are
    // transparent.
    auto it = map_.find(std::string_view(key));
    if (it != map_.end()) map_.erase(it);
  }
}

namespace {

// The list of the step that is taking a nested plan apart on this thread.
thread_local std::vector<PlanStep::Handle>* t_waiting = nullptr;

bool holds_a_plan_alone(const PlanStep::Handle& handle) {
  return std::visit(
      [](const auto& p) {
        using Pass = typename std::decay_t<decltype(p)>::element_type;
        constexpr bool nests = std::is_same_v<Pass, const Pipeline> || std::is_same_v<Pass, const ControlFlowPass>;
        // A use count of one means this step is the last owner, so releasing it would free the
        // nested plan; shared plans are left to their other owners.
        return nests && p.use_count() == 1;
      },
      handle);
}

}  // namespace

PlanStep::~PlanStep() {
  if (!holds_a_plan_alone(handle)) return;
  // A drain is already running on this thread, so the plan joins its list rather than being freed
  // inside this frame.
  if (t_waiting != nullptr) {
    t_waiting->push_back(std::move(handle));
    return;
  }
  std::vector<Handle> waiting;
  t_waiting = &waiting;
  waiting.push_back(std::move(handle));
  while (!waiting.empty()) {
    // Released at the end of the body: its steps add what they held alone.
    const Handle next = std::move(waiting.back());
    waiting.pop_back();
  }
  // Cleared so the next top-level destruction on this thread starts its own list.
  t_waiting = nullptr;
}

PlanStep::PlanStep(Handle h) : handle(std::move(h)) {
  if (std::visit([](const auto& p) { return p == nullptr; }, handle)) {
    fault("a plan step without its pass");
  }
}

std::string pass_text(std::string_view glyph, std::string_view name) {
  std::string out;
  out.reserve(glyph.size() + name.size());
  out += glyph;
  out += name;
  return out;
}

}  // namespace ov::pipeline
