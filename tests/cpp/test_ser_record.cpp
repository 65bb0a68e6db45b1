/*
 * Tests the transformation-record serializer: each PassEntry variant is written as a message of up
 * to four fields (entry type text, id, name and nested content), and a record is the list of those
 * messages as repeated field 1. Golden bytes fix the per-variant layout, blob round trips cover
 * compression, entries hand-made by raw_entry probe the reader's required-field and UTF-8 checks,
 * and a nesting test checks that reader and writer enforce the same depth bound with different
 * error kinds.
 */
#include <gtest/gtest.h>

#include "serializer/record_message.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::ser;
using namespace ov::pipeline;
using namespace ser_test;

// Hex of the text's raw bytes, so golden strings can spell the entry-type names readably.
std::string text_hex(std::string_view s) { return to_hex(wire::as_bytes(s)); }

// encode_pass_entries appends one encoded message per entry to out; with a single entry the first
// element holds its bytes.
Bytes entry_bytes(const PassEntry& e) {
  std::vector<Bytes> out;
  encode_pass_entries({e}, out);
  return out.at(0);
}

TEST(RecordMessage, EntryGoldenBytes) {
  struct Case {
    PassEntry entry;
    std::string hex;
  };
  // The type text is field 1 (0x13 is the 19 characters of PassEntry::Analysis); names go in field
  // 3 only when nonempty, transform writes even an empty id as 12 00, and records or artifacts go
  // in field 4 even when empty, as 22 00.
  const Case cases[] = {
      {PassEntry::analysis(""), "0A 13 " + text_hex("PassEntry::Analysis")},
      {PassEntry::meta_analysis("m"), "0A 17 " + text_hex("PassEntry::MetaAnalysis") + " 1A 01 6D"},
      {PassEntry::pipeline("p", {}), "0A 13 " + text_hex("PassEntry::Pipeline") + " 1A 01 70 22 00"},
      {PassEntry::control_flow("c", "d", {}),
       "0A 16 " + text_hex("PassEntry::ControlFlow") + " 12 01 63 1A 01 64 22 00"},
      {PassEntry::transform("", "", {}), "0A 14 " + text_hex("PassEntry::Transform") + " 12 00 22 00"},
      {PassEntry::composite("i", "n", {"t", {1, 2}}),
       "0A 14 " + text_hex("PassEntry::Composite") + " 12 01 69 1A 01 6E 22 07 0A 01 74 12 02 01 02"},
  };
  // Each golden entry must also decode back to an equal entry.
  for (const Case& c : cases) {
    const Bytes bytes = entry_bytes(c.entry);
    EXPECT_EQ(to_hex(bytes), c.hex);
    auto back = decode_pass_entry(bytes);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(back.value(), c.entry);
  }
  // An empty record encodes to no bytes, while each entry, even an empty one, becomes a field-1
  // element with its own length.
  EXPECT_EQ(encode_transformation_record({}).size(), 0u);
  EXPECT_EQ(to_hex(encode_transformation_record({Bytes{}, hex("AA")})), "0A 00 0A 01 AA");
}

// Nests pipelines and an if-else entry around an inner record and includes a non-ASCII
// meta-analysis name, so the round trip covers nesting and multi-byte UTF-8.
TransformationRecord sample() {
  TransformationRecord inner{{PassEntry::analysis("a"), PassEntry::transform("x::t", "t", {"x::t", {9}})}};
  return TransformationRecord{{
      PassEntry::transform("orvo_model::change-sense", "change-sense", {"orvo_model::change-sense", {1, 2, 3}}),
      PassEntry::pipeline("pipe", inner),
      PassEntry::control_flow("branch", "branch-then",
                              TransformationRecord{{PassEntry::pipeline("deep", inner)}}),
      PassEntry::meta_analysis("μ"),
  }};
}

TEST(RecordMessage, BlobRoundTrip) {
  for (bool compress : {false, true}) {
    // Each pass writes with and without compression; the decoded record must equal a freshly built
    // sample().
    auto blob = encode_record_blob(sample(), compress, std::nullopt);
    ASSERT_TRUE(blob.ok());
    auto back = decode_record_blob(blob.value());
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(back.value(), sample());
  }
  // An empty record also makes a valid blob that decodes to no entries.
  auto empty = encode_record_blob({}, false, std::nullopt);
  EXPECT_TRUE(decode_record_blob(empty.value()).value().entries.empty());
}

// Builds a record from already encoded entry messages, valid or not, without checking them.
Bytes record_of(std::vector<Bytes> entries) { return encode_transformation_record(entries); }

// Writes an entry by hand: type and name only when nonempty, id and content only when given, so
// tests can leave out fields the writer would emit.
Bytes raw_entry(std::string_view type, std::optional<std::string_view> id,
                std::optional<Bytes> content, std::string_view name = "") {
  return wire::encode([&](auto& w) {
    if (!type.empty()) w.string_field(1, type);
    if (id) w.string_field(2, *id);
    if (!name.empty()) w.string_field(3, name);
    if (content) w.bytes_field(4, *content);
  });
}

TEST(RecordMessage, DecodingErrors) {
  const std::string prefix = "decoding failed: ";
  struct Case {
    Bytes bytes;
    std::string error;
  };
  // The type text must match a variant exactly, case included; transform and control flow need an
  // id, composite its artifact and pipeline its record.
  const Case cases[] = {
      {record_of({raw_entry("PassEntry::analysis", std::nullopt, std::nullopt)}),
       "Matching variant not found"},
      {record_of({raw_entry("", std::nullopt, std::nullopt)}), "Matching variant not found"},
      {record_of({raw_entry("PassEntry::Transform", std::nullopt, Bytes{})}), "id was not serialized"},
      {record_of({raw_entry("PassEntry::Composite", "i", std::nullopt)}), "artifact was not serialized"},
      {record_of({raw_entry("PassEntry::ControlFlow", std::nullopt, Bytes{})}), "id was not serialized"},
      {record_of({raw_entry("PassEntry::Pipeline", std::nullopt, std::nullopt)}),
       "record was not serialized"},
      // The third entry is bad: the whole record fails.
      {record_of({raw_entry("PassEntry::Analysis", std::nullopt, std::nullopt),
                  raw_entry("PassEntry::Analysis", std::nullopt, std::nullopt),
                  hex("0A 01 FF")}),
       "failed to decode Protobuf message: SerPassEntry.entry_type: invalid string value: data is not "
       "UTF-8 encoded"},
      {record_of({raw_entry("PassEntry::Transform", "i", hex("0A 01 C0"))}),
       "failed to decode Protobuf message: SerErasedArtifact.type_tag: invalid string value: data is "
       "not UTF-8 encoded"},
      {hex("0A 05 01"), "failed to decode Protobuf message: SerTransformationRecord.entries: "
                        "buffer underflow"},
  };
  // Every failure is a Decoding error whose text carries the prefix; a bad entry anywhere fails
  // the whole record, and the last case announces 5 bytes where only one follows.
  for (const Case& c : cases) {
    auto r = decode_transformation_record(c.bytes);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error().kind(), ov::ErrorKind::Decoding);
    EXPECT_EQ(r.error().display(), prefix + c.error);
  }
  // Ignored fields: an analysis entry's id and content.
  auto lenient = decode_pass_entry(raw_entry("PassEntry::Analysis", "i", hex("FF"), "n"));
  ASSERT_TRUE(lenient.ok());
  EXPECT_EQ(lenient.value(), PassEntry::analysis("n"));
}

// Builds the deepest record the reader accepts and one level more, and checks that the reader
// refuses it as Decoding and the writer as Internal, with the same message.
TEST(RecordMessage, NestingBound) {
  Bytes nested;  // an empty record
  // Starting from an empty record, each pass wraps the previous bytes in one pipeline entry; after
  // kMaxRecordDepth - 1 wraps depth() reports kMaxRecordDepth, so the empty record counts as one
  // level.
  for (std::size_t i = 1; i < kMaxRecordDepth; ++i) {
    nested = record_of({raw_entry("PassEntry::Pipeline", std::nullopt, nested)});
  }
  auto at_bound = decode_transformation_record(nested);
  ASSERT_TRUE(at_bound.ok());
  EXPECT_EQ(at_bound.value().depth(), kMaxRecordDepth);
  // A record at the bound must also be writable.
  EXPECT_TRUE(encode_record_blob(at_bound.value(), false, std::nullopt).ok());

  const Bytes deeper = record_of({raw_entry("PassEntry::Pipeline", std::nullopt, nested)});
  auto refused = decode_transformation_record(deeper);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), ov::ErrorKind::Decoding);
  EXPECT_EQ(refused.error().display(),
            "decoding failed: transformation record nests pipelines and if-else passes deeper than 99 levels");
  // Builds the too-deep record in memory, without the reader, so only the writer's own depth check
  // can refuse it.
  TransformationRecord built = at_bound.value();
  built = TransformationRecord{{PassEntry::pipeline("p", std::move(built))}};
  auto unwritten = encode_record_blob(built, false, std::nullopt);
  ASSERT_FALSE(unwritten.ok());
  EXPECT_EQ(unwritten.error().kind(), ov::ErrorKind::Internal);
  EXPECT_EQ(unwritten.error().display(), "internal OrvoModel error: 'transformation record nests pipelines "
                                         "and if-else passes deeper than 99 levels'");
}

}  // namespace
