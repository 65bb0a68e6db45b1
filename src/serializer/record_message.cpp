#include "serializer/record_message.hpp"

#include <string>
#include <string_view>

#include "pipeline/errors.hpp"

namespace ov::ser {

using pipeline::ErasedArtifact;
using pipeline::PassEntry;
using pipeline::PassEntryKind;
using pipeline::TransformationRecord;

namespace {

// `SerTransformationRecord`, `SerPassEntry` and `SerErasedArtifact`.
struct RecordField {
  enum : std::uint32_t { entries = 1 };
};
struct EntryField {
  enum : std::uint32_t { entry_type = 1, id = 2, name = 3, content = 4 };
};
struct ArtifactField {
  enum : std::uint32_t { type_tag = 1, data = 2 };
};

constexpr std::string_view kEntryTypes[] = {
    "PassEntry::Transform", "PassEntry::Analysis",    "PassEntry::MetaAnalysis",
    "PassEntry::Pipeline",  "PassEntry::ControlFlow", "PassEntry::Composite",
};

template <typename Sink>
void emit_artifact(Sink& out, const ErasedArtifact& a) {
  if (!a.type_tag.empty()) out.string_field(ArtifactField::type_tag, a.type_tag);
  if (!a.data.empty()) out.bytes_field(ArtifactField::data, a.data);
}

template <typename Sink>
void emit_record(Sink& out, const TransformationRecord& record);

// Which fields an entry carries depends on its kind; `id` and `content` are
// written even when empty, since their presence is what a reader checks.
template <typename Sink>
void emit_entry(Sink& out, const PassEntry& e) {
  out.string_field(EntryField::entry_type, kEntryTypes[static_cast<int>(e.kind)]);
  auto name = [&](const std::string& n) {
    if (!n.empty()) out.string_field(EntryField::name, n);
  };
  auto nested_record = [&] {
    out.delimited(EntryField::content, [&](auto& o) { emit_record(o, e.record); });
  };
  switch (e.kind) {
    case PassEntryKind::Transform:
    case PassEntryKind::Composite:
      out.string_field(EntryField::id, e.pass_id);
      name(e.pass_name);
      out.delimited(EntryField::content, [&](auto& o) { emit_artifact(o, e.artifact); });
      break;
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      name(e.pass_name);
      break;
    case PassEntryKind::Pipeline:
      name(e.name);
      nested_record();
      break;
    case PassEntryKind::ControlFlow:
      out.string_field(EntryField::id, e.pass_name);
      name(e.name);
      nested_record();
      break;
  }
}

template <typename Sink>
void emit_record(Sink& out, const TransformationRecord& record) {
  for (const PassEntry& e : record.entries) {
    out.delimited(RecordField::entries, [&](auto& o) { emit_entry(o, e); });
  }
}

Bytes record_message(const TransformationRecord& record) {
  return wire::encode([&](auto& out) { emit_record(out, record); });
}

Result<TransformationRecord> decode_record(ByteView bytes, std::size_t level);

Result<PassEntry> decode_entry(ByteView bytes, std::size_t level) {
  std::string_view entry_type, name;
  std::optional<std::string_view> id;
  std::optional<ByteView> content;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerPassEntry", field); };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case EntryField::entry_type: return in(r.read_string(wt, entry_type), "entry_type");
      case EntryField::id: return in(r.read_string(wt, id.emplace()), "id");
      case EntryField::name: return in(r.read_string(wt, name), "name");
      case EntryField::content: return in(r.read_bytes(wt, content.emplace()), "content");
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
        if (!id) return CoreError(ErrorKind::Decoding, "id was not serialized");
        e.pass_name = *id;
      }
      e.name = name;
      if (!content) return CoreError(ErrorKind::Decoding, "record was not serialized");
      OV_ASSIGN(e.record, decode_record(*content, level + 1));
      return e;
    }
    case PassEntryKind::Transform:
    case PassEntryKind::Composite: {
      if (!id) return CoreError(ErrorKind::Decoding, "id was not serialized");
      e.pass_id = *id;
      e.pass_name = name;
      if (!content) return CoreError(ErrorKind::Decoding, "artifact was not serialized");
      OV_ASSIGN(e.artifact, decode_erased_artifact(*content));
      return e;
    }
  }
  return e;
}

// `level` of the record being read; the top record is level 1.
Result<TransformationRecord> decode_record(ByteView bytes, std::size_t level) {
  if (level > pipeline::kMaxRecordDepth) {
    return CoreError(ErrorKind::Decoding, pipeline::TranspilerError::record_too_deep().display());
  }
  std::vector<ByteView> elements;
  wire::Reader r(bytes);
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    if (field == RecordField::entries) {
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
  for (const PassEntry& e : entries) {
    out.push_back(wire::encode([&](auto& sink) { emit_entry(sink, e); }));
  }
}

Bytes encode_transformation_record(const std::vector<Bytes>& entries) {
  return wire::encode([&](auto& out) {
    for (const Bytes& e : entries) out.bytes_field(RecordField::entries, e);
  });
}

Bytes encode_erased_artifact(const ErasedArtifact& artifact) {
  return wire::encode([&](auto& out) { emit_artifact(out, artifact); });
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
      case ArtifactField::type_tag: return in(r.read_string(wt, type_tag), "type_tag");
      case ArtifactField::data: return in(r.read_bytes(wt, data), "data");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return ErasedArtifact{std::string(type_tag), Bytes(data.begin(), data.end())};
}

Result<Bytes> encode_record_blob(const TransformationRecord& record, bool compress,
                                 std::optional<std::int32_t> level) {
  if (record.depth() > pipeline::kMaxRecordDepth) {
    return CoreError(ErrorKind::Internal, pipeline::TranspilerError::record_too_deep().display());
  }
  return encode_blob(record_message(record), compress, level, 0);
}

ReadResult<TransformationRecord> decode_record_blob(ByteView blob) {
  return read_blob<TransformationRecord>(
      blob, [](const PayloadView& p) { return decode_transformation_record(p.data); });
}

}  // namespace ov::ser
