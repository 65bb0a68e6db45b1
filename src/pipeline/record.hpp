// The transformation record: what one run of a plan leaves behind, one entry
// per step in the order the steps ran, with a nested record for every
// pipeline and for every plan a control-flow pass chose.
//
// Promises:
//  - Records nest at most kMaxRecordDepth levels (the top record is level 1),
//    so kMaxNestedLevels levels of pipelines and control-flow plans below a
//    manager's own steps: the count users are told.
//    The run loop and the decoder refuse anything deeper; the searches, the
//    backward walk and the encoder check the bound again for records built
//    by hand.
//  - Copying a record copies every entry deeply, artifact bytes included.
//  - Copying, comparing, searching, measuring and destroying a record keep a
//    stack of their own instead of recursing as records nest, so they take
//    the same room on a thread's stack at any depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::pipeline {

inline constexpr std::size_t kMaxRecordDepth = 100;
inline constexpr std::size_t kMaxNestedLevels = kMaxRecordDepth - 1;

// What a transformation leaves for mapping solutions back: the kind of the
// artifact and the pass's own encoded bytes, never looked into here.
struct ErasedArtifact {
  std::string type_tag;
  std::vector<std::uint8_t> data;
  bool operator==(const ErasedArtifact&) const = default;
};

struct PassEntry;

struct TransformationRecord {
  std::vector<PassEntry> entries;

  TransformationRecord() = default;
  TransformationRecord(std::vector<PassEntry> all);  // NOLINT: a record is its entries
  TransformationRecord(const TransformationRecord& other);
  TransformationRecord(TransformationRecord&& other) noexcept;
  TransformationRecord& operator=(TransformationRecord other) noexcept;
  ~TransformationRecord();

  // The first entry, depth first in entry order, one of whose fields equals
  // the query byte for byte; null when none does.
  const PassEntry* find_exact(std::string_view query) const;
  // The same, matching when the full lower-case form of a field contains the
  // query (which the caller lower-cases).
  const PassEntry* find_partial(std::string_view query) const;
  // Levels of nesting, 1 for a record without nested records (and for an
  // empty one); stops counting past kMaxRecordDepth + 1.
  std::size_t depth() const;

  bool operator==(const TransformationRecord&) const;
};

enum class PassEntryKind : std::uint8_t {
  Transform = 0,
  Analysis = 1,
  MetaAnalysis = 2,
  Pipeline = 3,
  ControlFlow = 4,
  Composite = 5,
};

// One step's entry. Which fields a kind uses:
//   Transform, Composite: pass_id, pass_name, artifact
//   Analysis, MetaAnalysis: pass_name
//   Pipeline: name (the pipeline's), record
//   ControlFlow: pass_name, name (the chosen plan's), record
// The others stay empty.
struct PassEntry {
  PassEntryKind kind = PassEntryKind::Analysis;
  std::string pass_id;
  std::string pass_name;
  std::string name;
  ErasedArtifact artifact;
  TransformationRecord record;

  static PassEntry transform(std::string pass_id, std::string pass_name, ErasedArtifact a);
  static PassEntry composite(std::string pass_id, std::string pass_name, ErasedArtifact a);
  static PassEntry analysis(std::string pass_name);
  static PassEntry meta_analysis(std::string pass_name);
  static PassEntry pipeline(std::string name, TransformationRecord record);
  static PassEntry control_flow(std::string pass_name, std::string plan_name,
                                TransformationRecord record);

  bool has_record() const {
    return kind == PassEntryKind::Pipeline || kind == PassEntryKind::ControlFlow;
  }
  bool has_artifact() const {
    return kind == PassEntryKind::Transform || kind == PassEntryKind::Composite;
  }
  bool operator==(const PassEntry&) const = default;
};

}  // namespace ov::pipeline
