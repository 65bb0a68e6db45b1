/*
 * Checks the adapter blob codec. write_ptb1_block and write_pta1_blob build a byte layout, and
 * read_adapter_blob parses it back from an ErasedArtifact carrying the adapter tag into an
 * artifact class, a payload and a pass class. The tests pin the writer's output against one fixed
 * example. They read that example back with trailing bytes and with non-ASCII fields, and map each
 * malformed input to one exact decoding-error text. They also show that the tag is checked before
 * any byte, and that the writer refuses a field whose length needs more than 32 bits.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "passes/adapter_blob.hpp"

namespace {

using namespace ov::passes;
using ov::ErrorKind;
using ov::pipeline::ErasedArtifact;
using ov::pipeline::TranspilerErrorKind;

// The one tag read_adapter_blob accepts; TagIsComparedBeforeTheData changes a single letter of it.
constexpr const char* kTag = "orvo_model::PyTransformationPassAdapterArtifact";

// Copies the characters of the view into bytes, so literals with embedded zero bytes can serve as
// artifact data.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Wraps data under kTag, so each read test gets past the tag check and reaches the bytes.
ErasedArtifact artifact(std::string_view data) { return {kTag, bytes_of(data)}; }

using namespace std::string_view_literals;

// An artifact of class A in module m with payload "xy", made by pass class P in m.
constexpr std::string_view kInner = "PTB1\x01\0\0\0\x01m\0\0\0\x01P"sv;
// The length in front of kInner must equal kInner's size, because field 4 of the outer blob holds
// the whole inner block. The sv literals keep the embedded zero bytes, which a plain const char*
// would cut off at the first zero.
const std::string kExample = std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01" "A\0\0\0\x02xy\0\0\0\x0F"sv) +
                             std::string(kInner);

TEST(AdapterBlob, WritesTheExampleByteForByte) {
  auto inner = write_ptb1_block({"m", "P"});
  ASSERT_TRUE(inner.ok());
  // The inner block written alone must match the tail of kExample.
  EXPECT_EQ(inner.value(), bytes_of(kInner));
  auto blob = write_pta1_blob({"m", "A"}, "xy", {"m", "P"});
  ASSERT_TRUE(blob.ok());
  // 40 bytes: a 5-byte magic-and-version header, then four fields, each with a 4-byte length,
  // carrying 1, 1, 2 and 15 bytes.
  EXPECT_EQ(blob.value().size(), 40u);
  EXPECT_EQ(blob.value(), bytes_of(kExample));
}

TEST(AdapterBlob, ReadsBackWhatWasWritten) {
  // Bytes after field 4, and after the inner block's fields, are ignored.
  const std::string trailing = std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01" "A\0\0\0\x02xy\0\0\0\x11"sv) +
                               std::string(kInner) + "zz" + "tail";
  // The module name holds a two-byte UTF-8 character, and the payload holds 0xFF and a zero byte.
  // The read succeeds, so names are checked as UTF-8 and the payload is not. The explicit length 2
  // keeps the zero byte.
  const std::string utf8 = [] {
    auto b = write_pta1_blob({"m\xC3\xA9", "A"}, std::string_view("\xFF\0", 2), {"m", "P"});
    return std::string(b.value().begin(), b.value().end());
  }();
  struct Expect {
    const std::string& data;
    std::string_view module, qualname, payload, pass_module, pass_qualname;
  };
  const Expect cases[] = {
      {kExample, "m", "A", "xy", "m", "P"},
      {trailing, "m", "A", "xy", "m", "P"},
      {utf8, "m\xC3\xA9", "A", std::string_view("\xFF\0", 2), "m", "P"},
  };
  for (const auto& c : cases) {
    // Puts the raw bytes of the current case into the message of any failing assertion in the
    // loop.
    SCOPED_TRACE(testing::PrintToString(c.data));
    const ErasedArtifact erased = artifact(c.data);
    auto read = read_adapter_blob(erased);
    // gtest evaluates the streamed message only when the assertion fails, so error() is called
    // only on a failed read.
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_EQ(read.value().artifact_class.module, c.module);
    EXPECT_EQ(read.value().artifact_class.qualname, c.qualname);
    EXPECT_EQ(read.value().payload, c.payload);
    EXPECT_EQ(read.value().pass_class.module, c.pass_module);
    EXPECT_EQ(read.value().pass_class.qualname, c.pass_qualname);
  }
  // Empty fields pass the outer checks; the empty inner block has no header.
  const ErasedArtifact erased = artifact(std::string("PTA1\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv));
  // All four lengths are zero, so the inner block taken from field 4 is empty and fails its header
  // check, giving the same text as an empty outer blob.
  auto read = read_adapter_blob(erased);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().display(), "external: decoding failed: invalid artifact header");
}

TEST(AdapterBlob, EveryReadFailureHasItsText) {
  // Each of these four blobs has a valid outer part, so the failure text comes from the inner
  // block. The inner blocks are: one with version 2, one that stops where its second length should
  // start, one with the outer magic in place of the inner one, and one whose pass qualname ends in
  // a lone lead byte.
  const std::string inner_v2 = std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01" "A\0\0\0\0\0\0\0\x0F"sv) +
                               std::string("PTB1\x02\0\0\0\x01m\0\0\0\x01P"sv);
  const std::string inner_cut = std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01" "A\0\0\0\0\0\0\0\x0A"sv) +
                                std::string("PTB1\x01\0\0\0\x01m"sv);
  const std::string inner_magic = std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01" "A\0\0\0\0\0\0\0\x0F"sv) +
                                  std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01P"sv);
  const std::string bad_pass_name = std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01" "A\0\0\0\0\0\0\0\x10"sv) +
                                    std::string("PTB1\x01\0\0\0\x01m\0\0\0\x02P\xE2"sv);
  struct Case {
    std::string data;
    const char* message;
  };
  // The cases follow reading order. First come the 5-byte magic and version, where the magic is
  // case-sensitive and shorter data is a header error. Then come 4-byte lengths, then field
  // contents, then UTF-8 of the names. UTF-8 indexes count from the start of the field, not the
  // blob.
  const Case cases[] = {
      {"", "invalid artifact header"},
      {"PTA1", "invalid artifact header"},
      {"PTB1\x01", "invalid artifact header"},
      {"pta1\x01", "invalid artifact header"},
      {"PTA1\x01", "truncated artifact field length"},
      {std::string("PTA1\x01\0\0\0"sv), "truncated artifact field length"},
      {"PTA1\x02", "unsupported artifact version: 2"},
      {"PTA1\xFF", "unsupported artifact version: 255"},
      {std::string("PTA1\x01\0\0\0\x0A" "abc"sv), "truncated artifact field content"},
      {std::string("PTA1\x01\0\0\0\x01\xFF"sv), "invalid utf-8 sequence of 1 bytes from index 0"},
      {std::string("PTA1\x01\0\0\0\x01m\0\0\0\x02" "A\xC3"sv), "incomplete utf-8 byte sequence from index 1"},
      {std::string("PTA1\x01\0\0\0\x01m\0\0\0\x01" "A\0\0\0\0"sv), "truncated artifact field length"},
      {inner_v2, "unsupported artifact version: 2"},
      {inner_cut, "truncated artifact field length"},
      {inner_magic, "invalid artifact header"},
      {bad_pass_name, "incomplete utf-8 byte sequence from index 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    auto read = read_adapter_blob(artifact(c.data));
    ASSERT_FALSE(read.ok());
    const auto& error = read.error();
    // Every failure is an External transpiler error wrapping a core Decoding error, and display()
    // prefixes both layers.
    ASSERT_EQ(error.kind(), TranspilerErrorKind::External);
    ASSERT_NE(error.boxed()->as_core_error(), nullptr);
    EXPECT_EQ(error.boxed()->as_core_error()->kind(), ErrorKind::Decoding);
    EXPECT_EQ(error.display(), std::string("external: decoding failed: ") + c.message);
  }
}

TEST(AdapterBlob, TagIsComparedBeforeTheData) {
  // Only the case of the last letter differs. Empty data alone would fail with a header error, so
  // the mismatch text proves the tag is compared first.
  ErasedArtifact erased{"orvo_model::PyTransformationPassAdapterArtifacT", {}};
  auto read = read_adapter_blob(erased);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind(), TranspilerErrorKind::ArtifactTypeMismatch);
  EXPECT_EQ(read.error().display(),
            "artifact type mismatch: expected 'orvo_model::PyTransformationPassAdapterArtifact', found "
            "'orvo_model::PyTransformationPassAdapterArtifacT'");
}

// A field of 2^32 bytes cannot carry its length; the writer refuses it
// (the pages are reserved, never touched).
TEST(AdapterBlob, FieldsOfFourGibibytesAreRefused) {
  // 2^32 is one more than the largest length 32 bits can hold, as the expected message states.
  constexpr std::size_t kSize = std::size_t{1} << 32;
  // An anonymous read-only mapping with MAP_NORESERVE gives a 4 GiB view without committing memory
  // for it.
  void* pages = mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::string_view huge(static_cast<const char*>(pages), kSize);
  auto payload = write_pta1_blob({"m", "A"}, huge, {"m", "P"});
  auto module = write_ptb1_block({huge, "P"});
  // Unmapped before the assertions, because an ASSERT failure returns early and would skip it.
  munmap(pages, kSize);
  ASSERT_FALSE(payload.ok());
  EXPECT_EQ(payload.error().display(),
            "internal OrvoModel error: 'artifact field of 4294967296 bytes exceeds the limit of 4294967295 bytes'");
  // The same limit applies to a module name inside the inner block.
  ASSERT_FALSE(module.ok());
}

}  // namespace
