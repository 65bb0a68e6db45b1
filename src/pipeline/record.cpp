/*
 * Builds, copies, compares, destroys and searches transformation records without recursing as
 * records nest. Each operation keeps its own work list. The copy and the comparison use a stack of
 * record pairs, the destructor uses a stack of moved-out entry vectors, and the searches and depth
 * share first_depth_first's stack of (entries, next index) levels. An entry's own fields go
 * through shallow_copy and same_but_records, and its nested record is queued separately rather
 * than handled by a nested call.
 */
#include "pipeline/record.hpp"

#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

// The entry without its nested record.
PassEntry shallow_copy(const PassEntry& e) {
  // The nested record stays empty here; the copy constructor fills it from its own work list, so
  // copying one entry never recurses.
  PassEntry c;
  c.kind = e.kind;
  c.pass_id = e.pass_id;
  c.pass_name = e.pass_name;
  c.name = e.name;
  c.artifact = e.artifact;
  return c;
}

bool same_but_records(const PassEntry& a, const PassEntry& b) {
  return a.kind == b.kind && a.pass_id == b.pass_id && a.pass_name == b.pass_name && a.name == b.name &&
         a.artifact == b.artifact;
}

}  // namespace

TransformationRecord::TransformationRecord(std::vector<PassEntry> all) : entries(std::move(all)) {}

TransformationRecord::TransformationRecord(TransformationRecord&& other) noexcept = default;

// The argument is taken by value, so the copy or move happens first, and the swap hands the old
// entries to `other`, whose destructor frees them without recursing.
TransformationRecord& TransformationRecord::operator=(TransformationRecord other) noexcept {
  entries.swap(other.entries);
  return *this;
}

TransformationRecord::TransformationRecord(const TransformationRecord& other) {
  // Pairs of (record to fill, record to copy) still waiting. Each level is copied shallowly, then
  // its non-empty nested records are queued.
  std::vector<std::pair<TransformationRecord*, const TransformationRecord*>> pending{{this, &other}};
  while (!pending.empty()) {
    const auto [to, from] = pending.back();
    pending.pop_back();
    to->entries.reserve(from->entries.size());
    for (const PassEntry& e : from->entries) to->entries.push_back(shallow_copy(e));
    // The entries are all in place: their addresses hold while they wait.
    for (std::size_t i = 0; i < from->entries.size(); ++i) {
      if (!from->entries[i].record.entries.empty()) {
        pending.emplace_back(&to->entries[i].record, &from->entries[i].record);
      }
    }
  }
}

// Moves each nested entry vector out before its owner dies, so every PassEntry is destroyed with
// an already empty record and destruction never nests.
TransformationRecord::~TransformationRecord() {
  std::vector<std::vector<PassEntry>> waiting;
  auto take_nested = [&](std::vector<PassEntry>& level) {
    for (PassEntry& e : level) {
      if (!e.record.entries.empty()) waiting.push_back(std::move(e.record.entries));
    }
  };
  take_nested(entries);
  while (!waiting.empty()) {
    // The level is taken out of `waiting` before take_nested pushes onto it, and it is freed at
    // the end of the iteration, after its nested vectors were moved out.
    std::vector<PassEntry> level = std::move(waiting.back());
    waiting.pop_back();
    take_nested(level);
  }
}

// A size mismatch or a differing entry ends the comparison at once. Every nested record pair is
// queued, empty ones included, and an empty record matches only an empty one.
bool TransformationRecord::operator==(const TransformationRecord& o) const {
  std::vector<std::pair<const TransformationRecord*, const TransformationRecord*>> pending{{this, &o}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (a->entries.size() != b->entries.size()) return false;
    for (std::size_t i = 0; i < a->entries.size(); ++i) {
      if (!same_but_records(a->entries[i], b->entries[i])) return false;
      pending.emplace_back(&a->entries[i].record, &b->entries[i].record);
    }
  }
  return true;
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

// The first entry, depth first in entry order (an entry before the entries
// of its record), for which f(entry, the level of its record) holds; records
// past kMaxRecordDepth are not entered. A stack of our own.
template <typename F>
const PassEntry* first_depth_first(const TransformationRecord& r, F&& f) {
  struct Level {
    const std::vector<PassEntry>* entries;
    std::size_t next;
  };
  std::vector<Level> pending{{&r.entries, 0}};
  while (!pending.empty()) {
    Level& top = pending.back();
    if (top.next == top.entries->size()) {
      pending.pop_back();
      continue;
    }
    const PassEntry& e = (*top.entries)[top.next++];
    // The stack height is the level: entries of the top record are level 1, entries one record
    // down are level 2.
    const std::size_t level = pending.size();
    if (f(e, level)) return &e;
    // An entry at level kMaxRecordDepth is still tested, but its record is not entered, so the
    // stack never holds more than kMaxRecordDepth levels.
    if (e.has_record() && level < kMaxRecordDepth) pending.push_back({&e.record.entries, 0});
  }
  return nullptr;
}

}  // namespace

const PassEntry* TransformationRecord::find_exact(std::string_view query) const {
  auto matches = [&](const std::string& field) { return field == query; };
  return first_depth_first(*this, [&](const PassEntry& e, std::size_t) { return any_field(e, matches); });
}

const PassEntry* TransformationRecord::find_partial(std::string_view query) const {
  auto matches = [&](const std::string& field) {
    // Only the field is lower-cased, so a query with capitals never matches. Example: "FooPass"
    // becomes "foopass", which contains "pass".
    return util::full_lower_case(field).find(query) != std::string::npos;
  };
  return first_depth_first(*this, [&](const PassEntry& e, std::size_t) { return any_field(e, matches); });
}

// The callback never matches, so every reachable entry is visited. A Pipeline or ControlFlow entry
// counts one level below its own even when its record is empty. Example: a top Pipeline entry
// whose record holds another Pipeline entry gives 3.
std::size_t TransformationRecord::depth() const {
  std::size_t deepest = 1;
  first_depth_first(*this, [&](const PassEntry& e, std::size_t level) {
    if (e.has_record()) deepest = std::max(deepest, level + 1);
    return false;
  });
  return deepest;
}

}  // namespace ov::pipeline
