#include "serializer/record_message.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// Which fields an entry carries depends on its kind; `id` and `content` are
// written even when empty, since their presence is what a reader checks.
// `nested` is the message of the entry's nested record, for the kinds that
// have one.
template <typename Sink>
void emit_entry(Sink& out, const PassEntry& e, const Bytes* nested) {
  out.string_field(EntryField::entry_type, kEntryTypes[static_cast<int>(e.kind)]);
  auto name = [&](const std::string& n) {
    if (!n.empty()) out.string_field(EntryField::name, n);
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
      out.bytes_field(EntryField::content, *nested);
      break;
    case PassEntryKind::ControlFlow:
      out.string_field(EntryField::id, e.pass_name);
      name(e.name);
      out.bytes_field(EntryField::content, *nested);
      break;
  }
}

// The messages of `root` and of every record nested in it, each by its
// record. Nested records are written before the entries holding them,
// deepest first, from a stack of our own: a record nested as deep as
// records go is written on any thread's stack.
using RecordMessages = std::unordered_map<const TransformationRecord*, Bytes>;

void write_records(const TransformationRecord& root, RecordMessages& messages) {
  struct Level {
    const TransformationRecord* record;
    std::size_t next = 0;
  };
  std::vector<Level> pending{{&root}};
  while (!pending.empty()) {
    Level& top = pending.back();
    if (top.next < top.record->entries.size()) {
      const PassEntry& e = top.record->entries[top.next++];
      if (e.has_record()) pending.push_back({&e.record});
      continue;
    }
    const TransformationRecord& done = *top.record;
    pending.pop_back();
    Bytes message = wire::encode([&](auto& out) {
      for (const PassEntry& e : done.entries) {
        const Bytes* nested = e.has_record() ? &messages.at(&e.record) : nullptr;
        out.delimited(RecordField::entries, [&](auto& o) { emit_entry(o, e, nested); });
      }
    });
    for (const PassEntry& e : done.entries) {
      if (e.has_record()) messages.erase(&e.record);
    }
    messages.emplace(&done, std::move(message));
  }
}

Bytes record_message(const TransformationRecord& record) {
  RecordMessages messages;
  write_records(record, messages);
  return std::move(messages.at(&record));
}

Bytes entry_message(const PassEntry& e) {
  std::optional<Bytes> nested;
  if (e.has_record()) nested = record_message(e.record);
  return wire::encode([&](auto& out) { emit_entry(out, e, nested ? &*nested : nullptr); });
}

// The fields of one `SerPassEntry`, as views into its bytes.
struct EntryFields {
  std::string_view entry_type, name;
  std::optional<std::string_view> id;
  std::optional<ByteView> content;
};

Result<EntryFields> read_entry_fields(ByteView bytes) {
  EntryFields f;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerPassEntry", field); };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case EntryField::entry_type: return in(r.read_string(wt, f.entry_type), "entry_type");
      case EntryField::id: return in(r.read_string(wt, f.id.emplace()), "id");
      case EntryField::name: return in(r.read_string(wt, f.name), "name");
      case EntryField::content: return in(r.read_bytes(wt, f.content.emplace()), "content");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return f;
}

// The entry an entry message holds, but for its nested record, whose bytes
// go to `nested` for the caller to read.
Result<PassEntry> read_entry(ByteView bytes, std::optional<ByteView>& nested) {
  OV_ASSIGN(EntryFields f, read_entry_fields(bytes));
  int kind = -1;
  for (int k = 0; k < 6; ++k) {
    if (f.entry_type == kEntryTypes[k]) kind = k;
  }
  if (kind < 0) return CoreError::from_enum_parse();

  PassEntry e;
  e.kind = static_cast<PassEntryKind>(kind);
  switch (e.kind) {
    case PassEntryKind::Analysis:
    case PassEntryKind::MetaAnalysis:
      e.pass_name = f.name;
      return e;
    case PassEntryKind::Pipeline:
    case PassEntryKind::ControlFlow: {
      if (e.kind == PassEntryKind::ControlFlow) {
        if (!f.id) return CoreError(ErrorKind::Decoding, "id was not serialized");
        e.pass_name = *f.id;
      }
      e.name = f.name;
      if (!f.content) return CoreError(ErrorKind::Decoding, "record was not serialized");
      nested = *f.content;
      return e;
    }
    case PassEntryKind::Transform:
    case PassEntryKind::Composite: {
      if (!f.id) return CoreError(ErrorKind::Decoding, "id was not serialized");
      e.pass_id = *f.id;
      e.pass_name = f.name;
      if (!f.content) return CoreError(ErrorKind::Decoding, "artifact was not serialized");
      OV_ASSIGN(e.artifact, decode_erased_artifact(*f.content));
      return e;
    }
  }
  return e;
}

// The entry messages of one `SerTransformationRecord` at nesting `level`.
Result<std::vector<ByteView>> read_record_elements(ByteView bytes, std::size_t level) {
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
  return elements;
}

// The entries of the record made of `elements` at nesting `level`, each in
// turn with its nested records, depth first, as a recursive reader would
// meet them (so the same failure comes first), from a stack of our own.
Result<TransformationRecord> read_records(std::vector<ByteView> elements, std::size_t level) {
  struct Level {
    std::vector<ByteView> elements;
    std::size_t next = 0;
    TransformationRecord record;
    PassEntry holder;  // the entry whose record this is (unused for the first)
  };
  std::vector<Level> pending;
  pending.push_back({std::move(elements), 0, {}, {}});
  pending.back().record.entries.reserve(pending.back().elements.size());
  for (;;) {
    Level& top = pending.back();
    if (top.next == top.elements.size()) {
      if (pending.size() == 1) return std::move(top.record);
      PassEntry done = std::move(top.holder);
      done.record = std::move(top.record);
      pending.pop_back();
      pending.back().record.entries.push_back(std::move(done));
      continue;
    }
    std::optional<ByteView> nested;
    OV_ASSIGN(PassEntry e, read_entry(top.elements[top.next++], nested));
    if (!nested) {
      top.record.entries.push_back(std::move(e));
      continue;
    }
    OV_ASSIGN(auto inner, read_record_elements(*nested, level + pending.size()));
    pending.push_back({std::move(inner), 0, {}, std::move(e)});
    pending.back().record.entries.reserve(pending.back().elements.size());
  }
}

}  // namespace

void encode_pass_entries(const std::vector<PassEntry>& entries, std::vector<Bytes>& out) {
  out.reserve(out.size() + entries.size());
  for (const PassEntry& e : entries) out.push_back(entry_message(e));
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
  OV_ASSIGN(auto elements, read_record_elements(bytes, 1));
  return read_records(std::move(elements), 1);
}

Result<PassEntry> decode_pass_entry(ByteView bytes) {
  // As the one entry of a record at the top level.
  OV_ASSIGN(TransformationRecord record, read_records({bytes}, 1));
  return std::move(record.entries.front());
}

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
