#include "pipeline/plan.hpp"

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
    auto it = map_.find(std::string_view(key));
    if (it != map_.end()) map_.erase(it);
  }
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
