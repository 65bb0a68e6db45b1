#include "serializer/record_message.hpp"

#include <string>
#include <string_view>

namespace ov::ser {

using transpiler::ErasedArtifact;
using transpiler::PassEntry;
using transpiler::PassEntryKind;
using transpiler::TransformationRecord;

namespace {

// SerTransformationRecord
constexpr std::uint32_t kEntries = 1;
// SerPassEntry
constexpr std::uint32_t kEntryType = 1;
constexpr std::uint32_t kId = 2;
constexpr std::uint32_t kName = 3;
constexpr std::uint32_t kContent = 4;
// SerErasedArtifact
constexpr std::uint32_t kTypeTag = 1;
constexpr std::uint32_t kData = 2;

constexpr std::string_view kEntryTypes[] = {
    "PassEntry::Transform", "PassEntry::Analysis",    "PassEntry::MetaAnalysis",
    "PassEntry::Pipeline",  "PassEntry::ControlFlow", "PassEntry::Composite",
};

std::size_t bytes_size(std::uint32_t field, std::size_t n, bool always) {
  return (always || n > 0) ? wire::delimited_size(field, n) : 0;
}

// The fields one entry's message carries (the same table serves reading).
struct EntryFields {
  std::string_view entry_type;
  std::optional<std::string_view> id;
  std::string_view name;
  std::optional<Bytes> content;
};

Bytes record_message(const TransformationRecord& record) {
  std::vector<Bytes> entries;
  encode_pass_entries(record.entries, entries);
  return encode_transformation_record(entries);
}

EntryFields fields_of(const PassEntry& e) {
  EntryFields f;
  f.entry_type = kEntryTypes[static_cast<int>(e.kind)];
  switch (e.kind) {
    case PassEntryKind::Transform:
    case PassEntryKind::Composite:
      f.id = e.pass_id;
      f.name = e.pass_name;
      f.content = encode_erased_artifact(e.artifact);
      break;
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      f.name = e.pass_name;
      break;
    case PassEntryKind::Pipeline:
      f.name = e.name;
      f.content = record_message(e.record);
      break;
    case PassEntryKind::ControlFlow:
      f.id = e.pass_name;
      f.name = e.name;
      f.content = record_message(e.record);
      break;
  }
  return f;
}

Bytes write_entry(const EntryFields& f) {
  const std::size_t size = bytes_size(kEntryType, f.entry_type.size(), false) +
                           (f.id ? bytes_size(kId, f.id->size(), true) : 0) +
                           bytes_size(kName, f.name.size(), false) +
                           (f.content ? bytes_size(kContent, f.content->size(), true) : 0);
  wire::Writer w(size);
  if (!f.entry_type.empty()) w.string_field(kEntryType, f.entry_type);
  if (f.id) w.string_field(kId, *f.id);
  if (!f.name.empty()) w.string_field(kName, f.name);
  if (f.content) w.bytes_field(kContent, *f.content);
  return std::move(w).finish();
}

CoreError decoding(const char* text) { return CoreError(ErrorKind::Decoding, text); }

Result<TransformationRecord> decode_record(ByteView bytes, std::size_t level);

Result<PassEntry> decode_entry(ByteView bytes, std::size_t level) {
  std::string_view entry_type, name;
  std::optional<std::string_view> id;
  std::optional<ByteView> content;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerPassEntry", field); };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case kEntryType: return in(r.read_string(wt, entry_type), "entry_type");
      case kId: return in(r.read_string(wt, id.emplace()), "id");
      case kName: return in(r.read_string(wt, name), "name");
      case kContent: return in(r.read_bytes(wt, content.emplace()), "content");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());

  int kind = -1;
  for (int k = 0; k < 6; ++k) {
    if (entry_type == kEntryTypes[k]) kind = k;
  }
  if (kind < 0) return CoreError::from_enum_parse();

  PassEntry e;
  e.kind = static_cast<PassEntryKind>(kind);
  switch (e.kind) {
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      e.pass_name = name;
      return e;
    case PassEntryKind::Pipeline:
    case PassEntryKind::ControlFlow: {
      if (e.kind == PassEntryKind::ControlFlow) {
        if (!id) return decoding("id was not serialized");
        e.pass_name = *id;
      }
      e.name = name;
      if (!content) return decoding("record was not serialized");
      OV_ASSIGN(e.record, decode_record(*content, level + 1));
      return e;
    }
    case PassEntryKind::Transform:
    case PassEntryKind::Composite: {
      if (!id) return decoding("id was not serialized");
      e.pass_id = *id;
      e.pass_name = name;
      if (!content) return decoding("artifact was not serialized");
      OV_ASSIGN(e.artifact, decode_erased_artifact(*content));
      return e;
    }
  }
  return e;
}

// `level` of the record being read; the top record is level 1.
Result<TransformationRecord> decode_record(ByteView bytes, std::size_t level) {
  if (level > transpiler::kMaxRecordDepth) {
    return CoreError(ErrorKind::Decoding, "transformation record nests deeper than " +
                                              std::to_string(transpiler::kMaxRecordDepth) +
                                              " levels");
  }
  std::vector<ByteView> elements;
  wire::Reader r(bytes);
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    if (field == kEntries) {
      ByteView element;
      if (!r.read_bytes(wt, element)) return r.context("SerTransformationRecord", "entries");
      elements.push_back(element);
      return true;
    }
    return r.skip_field(field, wt);
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  TransformationRecord record;
  record.entries.reserve(elements.size());
  for (ByteView element : elements) {
    OV_ASSIGN(PassEntry entry, decode_entry(element, level));
    record.entries.push_back(std::move(entry));
  }
  return record;
}

}  // namespace

void encode_pass_entries(const std::vector<PassEntry>& entries, std::vector<Bytes>& out) {
  out.reserve(out.size() + entries.size());
  for (const PassEntry& e : entries) out.push_back(write_entry(fields_of(e)));
}

Bytes encode_transformation_record(const std::vector<Bytes>& entries) {
  std::size_t size = 0;
  for (const Bytes& e : entries) size += wire::delimited_size(kEntries, e.size());
  wire::Writer w(size);
  for (const Bytes& e : entries) w.bytes_field(kEntries, e);
  return std::move(w).finish();
}

Bytes encode_erased_artifact(const ErasedArtifact& artifact) {
  wire::Writer w(bytes_size(kTypeTag, artifact.type_tag.size(), false) +
                 bytes_size(kData, artifact.data.size(), false));
  if (!artifact.type_tag.empty()) w.string_field(kTypeTag, artifact.type_tag);
  if (!artifact.data.empty()) w.bytes_field(kData, artifact.data);
  return std::move(w).finish();
}

Result<TransformationRecord> decode_transformation_record(ByteView bytes) {
  return decode_record(bytes, 1);
}

Result<PassEntry> decode_pass_entry(ByteView bytes) { return decode_entry(bytes, 1); }

Result<ErasedArtifact> decode_erased_artifact(ByteView bytes) {
  std::string_view type_tag;
  ByteView data;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerErasedArtifact", field); };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case kTypeTag: return in(r.read_string(wt, type_tag), "type_tag");
      case kData: return in(r.read_bytes(wt, data), "data");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return ErasedArtifact{std::string(type_tag), Bytes(data.begin(), data.end())};
}

Result<Bytes> encode_record_blob(const TransformationRecord& record, bool compress,
                                 std::optional<std::int32_t> level) {
  if (record.depth() > transpiler::kMaxRecordDepth) {
    return CoreError(ErrorKind::Internal, "transformation record nests deeper than " +
                                              std::to_string(transpiler::kMaxRecordDepth) +
                                              " levels");
  }
  return encode_blob(record_message(record), compress, level, 0);
}

ReadResult<TransformationRecord> decode_record_blob(ByteView blob) {
  return read_blob<TransformationRecord>(
      blob, [](const PayloadView& p) { return decode_transformation_record(p.data); });
}

}  // namespace ov::ser
