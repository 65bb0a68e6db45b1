/*
 * Tests the serialised form of pass artifacts. artifact_message gives the bare message bytes,
 * encode_artifact wraps them in a compressed version-zero envelope, and each decode_* function
 * accepts either form. Golden hex strings fix the exact bytes, and round trips check that decoding
 * keeps entry order. The failure cases fix the texts for a missing or misspelled vtype, non-UTF-8
 * strings, a damaged frame, and data whose envelope and bare readings disagree.
 */
#include <gtest/gtest.h>

#include "passes/binary_spin/binary_spin_artifact.hpp"
#include "passes/change_sense/change_sense_artifact.hpp"
#include "passes/integer_to_binary/integer_to_binary_artifact.hpp"
#include "passes/le_to_eq/le_to_eq_artifact.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::ser;
using namespace ov::passes;
using ov::core::Vtype;
using ser_test::hex;
using ser_test::to_hex;

// Map entries keep the order given, which the golden bytes and the re-encoding check depend on.
BinarySpinPassArtifact bin_spin(std::vector<std::pair<std::string, std::string>> entries,
                                Vtype old_vtype = Vtype::Binary, Vtype new_vtype = Vtype::Spin) {
  BinarySpinPassArtifact a;
  for (auto& [k, v] : entries) a.map.emplace(k, v);
  a.old_vtype = old_vtype;
  a.new_vtype = new_vtype;
  return a;
}

// One integer x split into two weighted bits with offset -3, shared by the golden, round-trip and
// bare-message tests.
IntegerToBinaryArtifact x_artifact() {
  IntegerToBinaryArtifact a;
  WeightMap w;
  w.emplace("x_b0", 1);
  w.emplace("x_b1", 2);
  a.varmap.emplace("x", std::move(w));
  a.offsetmap.emplace("x", -3);
  return a;
}

TEST(ArtifactMessages, GoldenMessageBytes) {
  EXPECT_EQ(to_hex(artifact_message(bin_spin({{"a", "s_a"}}))),
            "0A 01 61 12 03 73 5F 61 1A 06 42 69 6E 61 72 79 22 04 53 70 69 6E");
  EXPECT_EQ(to_hex(artifact_message(x_artifact())),
            "0A 01 78 12 10 0A 04 78 5F 62 30 0A 04 78 5F 62 31 12 02 01 02 "
            "1A 03 0A 01 78 22 0A FD FF FF FF FF FF FF FF FF 01");
  // A true flag gives a two-byte message. A false flag writes nothing, as Protobuf omits default
  // values.
  EXPECT_EQ(to_hex(artifact_message(ChangeSensePassArtifact{true})), "08 01");
  EXPECT_TRUE(artifact_message(ChangeSensePassArtifact{false}).empty());
  EXPECT_EQ(to_hex(artifact_message(LeToEqConstraintsArtifact{{"slack_c0", ""}})),
            "0A 08 73 6C 61 63 6B 5F 63 30 0A 00");
  // An inner map with nothing in it, and an empty offset name.
  IntegerToBinaryArtifact empty_entry;
  // Empty names and an empty weight map are still written as entries, not skipped.
  empty_entry.varmap.emplace("", WeightMap{});
  empty_entry.offsetmap.emplace("", 0);
  EXPECT_EQ(to_hex(artifact_message(empty_entry)), "0A 00 12 00 1A 00 22 01 00");
}

TEST(ArtifactMessages, EncodedDataIsACompressedVersionZeroEnvelope) {
  for (bool did_change : {false, true}) {
    const Bytes data = encode_artifact(ChangeSensePassArtifact{did_change}).value();
    // The size check comes first so the indexing and subspan below stay in range.
    ASSERT_GE(data.size(), 5u);
    EXPECT_EQ(data[0], 0x12);
    // These bytes are the same for both flag values, so they belong to the envelope, not the
    // payload.
    EXPECT_EQ(to_hex(ByteView(data).subspan(2, 3)), "08 01 12");
    EXPECT_EQ(decode_change_sense_artifact(data).value().did_change, did_change);
  }
}

TEST(ArtifactMessages, RoundTrips) {
  // Spin to Binary direction, unlike the helper's defaults, with a target name longer than the
  // default form.
  const auto spin = bin_spin({{"a", "s_a"}, {"b", "s_b_bM"}}, Vtype::Spin, Vtype::Binary);
  EXPECT_TRUE(same_artifact(decode_binary_spin_artifact(encode_artifact(spin).value()).value(), spin));
  const auto x = x_artifact();
  EXPECT_TRUE(same_artifact(decode_integer_to_binary_artifact(encode_artifact(x).value()).value(), x));
  const LeToEqConstraintsArtifact slack{{"slack_c0", "slack_c1_Uk"}};
  // LeToEq artifacts compare with == directly.
  EXPECT_EQ(decode_le_to_eq_artifact(encode_artifact(slack).value()).value(), slack);
  // Re-encoding the decoded value gives the same message (insertion order kept).
  EXPECT_EQ(artifact_message(decode_binary_spin_artifact(encode_artifact(spin).value()).value()),
            artifact_message(spin));
}

TEST(ArtifactMessages, ChangeSenseFromForeignBytes) {
  struct Case {
    const char* bytes;
    bool did_change;
  };
  // Each case must decode successfully; empty input gives the default false.
  const Case cases[] = {
      {"", false},
      {"08 02", true},
      {"08 01 10 05", true},
      // A bare message that also parses as a version-1 envelope without payload.
      {"08 01", true},
      {"08 00", false},
      // Version-1 envelope, uncompressed, around the message 08 01.
      {"08 01 12 04 12 02 08 01", true},
  };
  for (const Case& c : cases) {
    auto read = decode_change_sense_artifact(hex(c.bytes));
    ASSERT_TRUE(read.ok()) << c.bytes << ": " << read.error().display();
    EXPECT_EQ(read.value().did_change, c.did_change) << c.bytes;
  }
}

TEST(ArtifactMessages, BareMessagesDecode) {
  // Empty map: the message parses as an envelope with no payload.
  const auto empty = bin_spin({});
  // The empty artifact's message also reads as an envelope with no payload, and still decodes to
  // the empty artifact.
  EXPECT_TRUE(same_artifact(decode_binary_spin_artifact(artifact_message(empty)).value(), empty));
  const auto x = x_artifact();
  EXPECT_TRUE(same_artifact(decode_integer_to_binary_artifact(artifact_message(x)).value(), x));
  // Offsets only: fields 3 and 4 are unknown to the envelope.
  IntegerToBinaryArtifact offsets;
  offsets.offsetmap.emplace("x", 5);
  EXPECT_TRUE(same_artifact(
      decode_integer_to_binary_artifact(artifact_message(offsets)).value(), offsets));
  // Offsets one value per field (key 20 in place of the packed 22).
  auto unpacked = decode_integer_to_binary_artifact(hex("1A 03 0A 01 78 20 05"));
  ASSERT_TRUE(unpacked.ok());
  EXPECT_EQ(*unpacked.value().offsetmap.find_ptr("x"), 5);
}

TEST(ArtifactMessages, UnequalListsPairUpToTheShorter) {
  // keys a, b, c; vals s_a, s_b.
  const Bytes m = hex("0A 01 61 0A 01 62 0A 01 63 12 03 73 5F 61 12 03 73 5F 62"
                      "1A 06 42 69 6E 61 72 79 22 04 53 70 69 6E");
  auto read = decode_binary_spin_artifact(m);
  ASSERT_TRUE(read.ok()) << read.error().display();
  // Three keys but two values: the extra key is dropped, not reported.
  EXPECT_EQ(read.value().map.size(), 2u);
  EXPECT_EQ(*read.value().map.find_ptr("b"), "s_b");
}

TEST(ArtifactMessages, Failures) {
  struct Case {
    const char* name;
    // Both decoders are adapted to ReadResult<int>, so one table holds cases for either artifact
    // type.
    ReadResult<int> (*decode)(ByteView);
    const char* bytes;
    const char* text;
  };
  // Lambdas without captures convert to the plain function pointer that Case::decode holds.
  auto spin = [](ByteView b) -> ReadResult<int> {
    auto r = decode_binary_spin_artifact(b);
    if (r.ok()) return 0;
    return std::move(r).error();
  };
  auto integer = [](ByteView b) -> ReadResult<int> {
    auto r = decode_integer_to_binary_artifact(b);
    if (r.ok()) return 0;
    return std::move(r).error();
  };
  // A missing or lower-case vtype name fails variant matching. Protobuf UTF-8 errors name the
  // message path of the field. Frame errors carry no "decoding failed" prefix.
  const Case cases[] = {
      {"old vtype missing", spin, "0A 01 61 12 01 62 22 04 53 70 69 6E",
       "decoding failed: Matching variant not found"},
      {"vtype text in lower case", spin, "0A 01 61 1A 04 73 70 69 6E 22 04 53 70 69 6E",
       "decoding failed: Matching variant not found"},
      {"entry key not UTF-8", integer, "0A 01 78 12 03 0A 01 FF",
       "decoding failed: failed to decode Protobuf message: SerVarMapEntry.keys: "
       "SerIntegerToBinaryArtifact.varmap_vals: invalid string value: data is not UTF-8 encoded"},
      {"wrapper name not UTF-8", integer, "0A 01 78 1A 03 0A 01 FF",
       "decoding failed: failed to decode Protobuf message: "
       "SerIntegerToBinaryArtifact.offsetmap_keys: invalid string value: data is not UTF-8 "
       "encoded"},
      {"damaged frame", spin, "12 08 08 01 12 04 28 B5 2F FD", "incomplete frame"},
      // Reads as an envelope around {a: {}} and, bare, as an empty artifact.
      {"ambiguous", integer, "12 07 0A 01 61 12 02 0A 00",
       "decoding failed: artifact data reads as an envelope and as a bare message, with "
       "different values"},
  };
  for (const Case& c : cases) {
    auto read = c.decode(hex(c.bytes));
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().display(), c.text) << c.name;
  }
}

}  // namespace
