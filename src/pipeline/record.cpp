#include "pipeline/record.hpp"

#include <algorithm>

#include "util/lower_case.hpp"

namespace ov::pipeline {

PassEntry PassEntry::transform(std::string pass_id, std::string pass_name, ErasedArtifact a) {
  PassEntry e;
  e.kind = PassEntryKind::Transform;
  e.pass_id = std::move(pass_id);
  e.pass_name = std::move(pass_name);
  e.artifact = std::move(a);
  return e;
}

PassEntry PassEntry::composite(std::string pass_id, std::string pass_name, ErasedArtifact a) {
  PassEntry e = transform(std::move(pass_id), std::move(pass_name), std::move(a));
  e.kind = PassEntryKind::Composite;
  return e;
}

PassEntry PassEntry::analysis(std::string pass_name) {
  PassEntry e;
  e.kind = PassEntryKind::Analysis;
  e.pass_name = std::move(pass_name);
  return e;
}

PassEntry PassEntry::meta_analysis(std::string pass_name) {
  PassEntry e = analysis(std::move(pass_name));
  e.kind = PassEntryKind::MetaAnalysis;
  return e;
}

PassEntry PassEntry::pipeline(std::string name, TransformationRecord record) {
  PassEntry e;
  e.kind = PassEntryKind::Pipeline;
  e.name = std::move(name);
  e.record = std::move(record);
  return e;
}

PassEntry PassEntry::control_flow(std::string pass_name, std::string plan_name,
                                  TransformationRecord record) {
  PassEntry e;
  e.kind = PassEntryKind::ControlFlow;
  e.pass_name = std::move(pass_name);
  e.name = std::move(plan_name);
  e.record = std::move(record);
  return e;
}

bool TransformationRecord::operator==(const TransformationRecord& o) const {
  return entries == o.entries;
}

namespace {

// The fields a search compares, in their order.
template <typename F>
bool any_field(const PassEntry& e, F&& matches) {
  switch (e.kind) {
    case PassEntryKind::Transform:
    case PassEntryKind::Composite:
      return matches(e.pass_name) || matches(e.pass_id);
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      return matches(e.pass_name);
    case PassEntryKind::Pipeline:
      return matches(e.name);
    case PassEntryKind::ControlFlow:
      return matches(e.pass_name) || matches(e.name);
  }
  return false;
}

template <typename F>
const PassEntry* find_in(const TransformationRecord& r, F& matches, std::size_t level) {
  if (level > kMaxRecordDepth) return nullptr;
  for (const PassEntry& e : r.entries) {
    if (any_field(e, matches)) return &e;
    if (e.has_record()) {
      if (const PassEntry* hit = find_in(e.record, matches, level + 1)) return hit;
    }
  }
  return nullptr;
}

std::size_t depth_of(const TransformationRecord& r, std::size_t level) {
  std::size_t deepest = level;
  if (level > kMaxRecordDepth) return deepest;
  for (const PassEntry& e : r.entries) {
    if (e.has_record()) deepest = std::max(deepest, depth_of(e.record, level + 1));
  }
  return deepest;
}

}  // namespace

const PassEntry* TransformationRecord::find_exact(std::string_view query) const {
  auto matches = [&](const std::string& field) { return field == query; };
  return find_in(*this, matches, 1);
}

const PassEntry* TransformationRecord::find_partial(std::string_view query) const {
  auto matches = [&](const std::string& field) {
    return util::full_lower_case(field).find(query) != std::string::npos;
  };
  return find_in(*this, matches, 1);
}

std::size_t TransformationRecord::depth() const { return depth_of(*this, 1); }

}  // namespace ov::pipeline
