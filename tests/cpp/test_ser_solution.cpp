/*
 * Tests the solution serializer in its two message layouts. The version-1 writer packs binary and
 * spin columns into bit streams, stores integer and real columns and flag matrices, and refuses
 * any list whose length differs from the sample count; its reader rebuilds columns, flag lists and
 * feasibility and compares announced lengths before building large lists. The version-0 reader
 * takes flat per-sample lists and infers the sense from best_sample_idx when no sense text is
 * given; hand-made bytes reach it through blob(). Golden bytes, round trips and exact error texts
 * pin both layouts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/solution.hpp"
#include "serializer/serializer.hpp"
#include "serializer/solution_message.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::core;
using namespace ov::ser;
using namespace ser_test;
using ov::ErrorKind;

// The sense field holding Minimize; the writer emits it even for an empty solution, so it appears
// in the expected messages below.
const std::string kMinimize = "1A 08 4D 69 6E 69 6D 69 7A 65";

// Three samples over binary columns a and b and spin column s, each sample counted once.
Solution bits_solution() {
  Solution s;
  EXPECT_TRUE(s.samples.insert_binary_column("a", {1, 0, 1}, std::nullopt).ok());
  EXPECT_TRUE(s.samples.insert_binary_column("b", {0, 1, 1}, std::nullopt).ok());
  EXPECT_TRUE(s.samples.insert_spin_column("s", {-1, 1, -1}, std::nullopt).ok());
  s.counts = {1, 1, 1};
  return s;
}

// Blobs around hand-made message bytes.
Bytes blob(const std::string& message, std::uint32_t version) {
  return encode_versioned(encode_compressed(hex(message), false, std::nullopt).value(), version);
}

TEST(SerSolutionV1, WriterBytes) {
  // Fixed bytes for bits_solution; the flag case below appends to these, so adding flags must
  // leave the column part unchanged.
  const std::string columns = "08 03 12 01 61 12 01 62 12 01 73 " + kMinimize +
                              " 2A 03 00 00 01 32 01 35 38 02 42 01 05 48 01 62 03 01 01 01";
  auto plain = write_solution_message_v1(bits_solution());
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(to_hex(*plain), to_hex(hex(columns)));

  Solution flagged = bits_solution();
  // Constraint lists add their packed bits, their count and their names, c0 then c1, after the
  // column part.
  flagged.constraints.emplace("c0", FlagList{1, 0, 1});
  flagged.constraints.emplace("c1", FlagList{0, 0, 1});
  auto with_flags = write_solution_message_v1(flagged);
  ASSERT_TRUE(with_flags.ok());
  EXPECT_EQ(to_hex(*with_flags),
            to_hex(hex(columns + " 8A 01 01 31 90 01 02 AA 01 02 63 30 AA 01 02 63 31")));

  // A timing with nothing in it is the nested payload of an empty message.
  Solution timed;
  // Nothing set inside the timing, yet it is still written because the optional holds a value.
  timed.timing = Timing{};
  EXPECT_EQ(to_hex(write_solution_message_v1(timed).value()),
            to_hex(hex(kMinimize + " 22 03 FE 08 01")));
  // Empty optional lists are not written.
  Solution empty_lists;
  empty_lists.obj_values.emplace();
  empty_lists.raw_energies.emplace();
  EXPECT_EQ(to_hex(write_solution_message_v1(empty_lists).value()), to_hex(hex(kMinimize)));
}

TEST(SerSolutionV1, WriterCastsSaturate) {
  Solution s;
  // Values outside each kind's range: binary and spin values are truncated toward zero before the
  // bit is chosen, and integers saturate at the int64 limits.
  s.samples.insert("b", SampleColumn{ColumnKind::Binary, {1.9, 2.0, -0.5, 1.0}});
  s.samples.insert("s", SampleColumn{ColumnKind::Spin, {-1.9, -2.0, 0.5, -1.0}});
  s.samples.insert("n", SampleColumn{ColumnKind::Integer, {1e30, -1e30, -1.0, -0.0}});
  s.counts = {1, 1, 1, 1};
  auto bytes = write_solution_message_v1(s);
  ASSERT_TRUE(bytes.ok());
  auto m = parse_solution_message_v1(*bytes);
  ASSERT_TRUE(m.ok());
  // Bits are stored low bit first: 09 sets bits 0 and 3, the samples holding 1.9 and 1.0, both
  // truncating to 1, while 2.0 and -0.5 give 0.
  EXPECT_EQ(to_hex(m->bins), "09");
  // For spins a set bit means -1: -1.9 and -1.0 truncate to -1, while -2.0 and 0.5 do not.
  EXPECT_EQ(to_hex(m->spins), "09");
  // 1e30 and -1e30 saturate to the int64 limits, and -0.0 is written as 0.
  EXPECT_EQ(m->ints, (std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max(),
                                                std::numeric_limits<std::int64_t>::min(), -1, 0}));
  // -1 takes ten bytes: no zig-zag.
  Solution negative;
  ASSERT_TRUE(negative.samples.insert_integer_column("n", {-1}, std::nullopt).ok());
  negative.counts = {1};
  EXPECT_NE(to_hex(write_solution_message_v1(negative).value())
                .find("52 0A FF FF FF FF FF FF FF FF FF 01"),
            std::string::npos);
}

// What the reader would refuse is never written (short flag lists are not
// padded as satisfied).
TEST(SerSolutionV1, WriterRefusesListsOfAnotherLength) {
  // spoil changes one list so its length differs from the three samples; encode_solution must
  // refuse each case with SampleIncorrectLength and this exact text.
  struct Case {
    void (*spoil)(Solution&);
    const char* text;
  };
  // Too long and too short constraint lists, an empty bound list, and feasible, obj_values and
  // counts each of the wrong length.
  const Case cases[] = {
      {[](Solution& s) { s.constraints.emplace("c0", FlagList{1, 1, 1, 1}); },
       "constraint 'c0' has 4 entries, expected 3"},
      {[](Solution& s) { s.constraints.emplace("c0", FlagList{1}); }, "constraint 'c0' has 1 entries, expected 3"},
      {[](Solution& s) { s.variable_bounds.emplace("a", FlagList{}); }, "bounds of 'a' has 0 entries, expected 3"},
      {[](Solution& s) { s.feasible = FlagList{1, 1}; }, "feasible has 2 entries, expected 3"},
      {[](Solution& s) { s.obj_values = std::vector<double>{1.0}; }, "obj_values has 1 entries, expected 3"},
      {[](Solution& s) { s.counts.pop_back(); }, "counts has 2 entries, expected 3"},
  };
  for (const Case& c : cases) {
    Solution s = bits_solution();
    c.spoil(s);
    auto r = encode_solution(s, false, std::nullopt);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().kind(), ErrorKind::SampleIncorrectLength);
    EXPECT_EQ(r.error().text(), c.text);
  }
}

// A solution with all four column kinds, both value lists, flag matrices, timing and the Max sense
// must survive both the plain and the compressed blob.
TEST(SerSolutionV1, RoundTrip) {
  Solution s;
  // 1099511627776 is 2^40, beyond 32 bits, so integer values must keep all 64 bits.
  ASSERT_TRUE(s.samples.insert_integer_column("n", {-5, 1099511627776.0, 0}, std::nullopt).ok());
  ASSERT_TRUE(s.samples.insert_binary_column("x", {1, 1, 0}, std::nullopt).ok());
  s.samples.insert_real_column("r", {0.25, -1e300, 3.0});
  ASSERT_TRUE(s.samples.insert_spin_column("s", {1, -1, -1}, std::nullopt).ok());
  s.counts = {4, 1, 7};
  s.obj_values = std::vector<double>{1.5, -2.0, 0.0};
  s.raw_energies = std::vector<double>{3.0, 2.0, 1.0};
  s.constraints.emplace("cap", FlagList{1, 0, 1});
  s.constraints.emplace("eq", FlagList{1, 1, 0});
  s.variable_bounds.emplace("n", FlagList{1, 1, 1});
  Timing t;
  t.total = 2.5;
  t.start = TimePoint{17'000'000'000'000'000};
  t.end = TimePoint{17'000'000'025'000'000};
  t.timings.emplace("qpu", std::vector<double>{0.5, 0.25});
  s.timing = t;
  s.sense = Sense::Max;

  for (bool compress : {false, true}) {
    auto bytes = encode_solution(s, compress, 7);
    ASSERT_TRUE(bytes.ok());
    // The first two bytes are 08 01 for the plain and the compressed blob alike.
    EXPECT_EQ(to_hex(ByteView(*bytes).first(2)), "08 01");
    auto back = decode_solution(*bytes);
    ASSERT_TRUE(back.ok()) << back.error().display();
    const Solution& d = back.value();
    ASSERT_EQ(d.samples.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(d.samples.at_position(i).first, s.samples.at_position(i).first);
      EXPECT_TRUE(d.samples.at_position(i).second == s.samples.at_position(i).second);
    }
    EXPECT_EQ(d.counts, s.counts);
    EXPECT_EQ(d.obj_values, s.obj_values);
    EXPECT_EQ(d.raw_energies, s.raw_energies);
    EXPECT_EQ(*d.constraints.find_ptr("cap"), (FlagList{1, 0, 1}));
    EXPECT_EQ(*d.constraints.find_ptr("eq"), (FlagList{1, 1, 0}));
    EXPECT_EQ(*d.variable_bounds.find_ptr("n"), (FlagList{1, 1, 1}));
    // feasible was never set: it is the AND of cap {1,0,1}, eq {1,1,0} and n's bounds {1,1,1},
    // giving {1,0,0}.
    EXPECT_EQ(d.feasible, (FlagList{1, 0, 0}));
    ASSERT_TRUE(d.timing.has_value());
    EXPECT_EQ(d.timing->total, 2.5);
    EXPECT_EQ(*d.timing->timings.find_ptr("qpu"), (std::vector<double>{0.5, 0.25}));
    // start and end are compared only through their difference, within 1000 ticks of 25,000,000.
    EXPECT_NEAR(static_cast<double>(d.timing->end->ticks - d.timing->start->ticks), 25'000'000.0,
                1000.0);
    EXPECT_EQ(d.sense, Sense::Max);
  }
}

// Columns of 75 samples start their bits at every offset within a byte, and
// each holds whole bytes and a ragged tail; the values include the edges of
// the casts. The streams hold the truncated values' bits, and decoding gives
// back the cast columns and the flag matrices as they were.
TEST(SerSolutionV1, BitStreamsAtEveryOffset) {
  // 75 samples give each bit column 9 whole bytes and 3 bits more; the six binary columns start at
  // bits 0, 75, 150, 225, 300 and 375, offsets 0, 3, 6, 1, 4 and 7 within a byte.
  constexpr std::size_t n = 75;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double edges[] = {1.0, 0.0, 1.9999999999999998, 2.0, 0.9999999999999999, -0.0, nan, -nan,
                          inf, -inf, -1.0, -1.5, -2.0, -0.5, 1.5, 255.0};
  // k spreads samples over 23 slots; slots 0 to 15 take the edge values and the rest alternate 1.0
  // and -1.0; for column 0, sample 1, k = (0 + 13 + 0) % 23 = 13, the edge -0.5.
  auto value = [&](std::size_t column, std::size_t sample) {
    const std::size_t k = (column * 7 + sample * 13 + sample / 5) % 23;
    return k < std::size(edges) ? edges[k] : (k % 2 ? 1.0 : -1.0);
  };
  // Mirrors the writer: NaN becomes 0, anything else is clamped to the kind's range and truncated;
  // 1.9999999999999998 becomes 1, a set binary bit, and -1.5 becomes -1, a set spin bit.
  auto truncated = [](double x, double lo, double hi) {
    return std::isnan(x) ? 0.0 : std::trunc(std::clamp(x, lo, hi));
  };
  const ColumnKind kinds[] = {ColumnKind::Binary, ColumnKind::Spin, ColumnKind::Binary,
                              ColumnKind::Spin, ColumnKind::Binary, ColumnKind::Binary,
                              ColumnKind::Spin, ColumnKind::Binary, ColumnKind::Binary};
  Solution s;
  for (std::size_t c = 0; c < std::size(kinds); ++c) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = value(c, i);
    std::string name = "v";
    name += std::to_string(c);
    s.samples.insert(std::move(name), SampleColumn{kinds[c], values});
  }
  s.counts.assign(n, 1);
  // Thirteen constraint lists; flag i of list j is off when i*(j+3)+j is a multiple of 5, so the
  // lists differ in pattern.
  for (std::size_t j = 0; j < 13; ++j) {
    FlagList flags(n);
    for (std::size_t i = 0; i < n; ++i) flags[i] = (i * (j + 3) + j) % 5 != 0;
    std::string name = "k";
    name += std::to_string(j);
    s.constraints.emplace(std::move(name), flags);
  }
  // v0's bounds hold everywhere and v3's only at sample 40, so feasibility can hold only at sample
  // 40.
  s.variable_bounds.emplace("v0", FlagList(n, 1));
  FlagList only_40(n, 0);
  only_40[40] = 1;
  s.variable_bounds.emplace("v3", only_40);

  const auto bytes = write_solution_message_v1(s);
  ASSERT_TRUE(bytes.ok());
  const auto m = parse_solution_message_v1(*bytes);
  ASSERT_TRUE(m.ok());
  std::size_t bins = 0, spins = 0;
  for (std::size_t c = 0; c < std::size(kinds); ++c) {
    const bool binary = kinds[c] == ColumnKind::Binary;
    // bins and spins number the columns of each kind separately, since each kind has its own
    // stream.
    std::size_t& column = binary ? bins : spins;
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE("column " + std::to_string(c) + " sample " + std::to_string(i));
      const bool set = binary ? truncated(value(c, i), 0.0, 255.0) == 1.0
                              : truncated(value(c, i), -128.0, 127.0) == -1.0;
      EXPECT_EQ(ov::ser::detail::bit_at(binary ? m->bins : m->spins, column * n + i), set);
    }
    ++column;
  }

  const auto back = decode_solution_message_v1(*bytes);
  ASSERT_TRUE(back.ok()) << back.error().display();
  std::size_t bin_k = 0, spin_k = 0;
  for (std::size_t c = 0; c < std::size(kinds); ++c) {
    const bool binary = kinds[c] == ColumnKind::Binary;
    const SampleColumn& column = back->samples.at_position(c).second;
    ASSERT_EQ(column.values.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const bool set = ov::ser::detail::bit_at(binary ? m->bins : m->spins,
                                      (binary ? bin_k : spin_k) * n + i);
      // Decoding maps a binary bit to 1 or 0 and a spin bit to -1 or 1, so the columns come back
      // as their cast values.
      EXPECT_EQ(column.values[i], binary ? (set ? 1.0 : 0.0) : (set ? -1.0 : 1.0));
    }
    ++(binary ? bin_k : spin_k);
  }
  EXPECT_TRUE(back->constraints == s.constraints);
  EXPECT_TRUE(back->variable_bounds == s.variable_bounds);
  // Expected feasibility: true only at sample 40, and there only if every constraint list holds.
  FlagList feasible(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    feasible[i] = i == 40;
    for (const auto& [name, flags] : s.constraints) feasible[i] &= flags[i];
  }
  EXPECT_EQ(back->feasible, feasible);
  // The decoded columns hold what the writer read from them: the same bytes.
  EXPECT_EQ(to_hex(write_solution_message_v1(*back).value()), to_hex(*bytes));
}

TEST(SerSolutionV1, ReaderRules) {
  // Matrix names generated, bound names from the columns.
  {
    // Column a with one sample; the constraint bits come with a list count but no names, so c0 and
    // c1 are generated, and the bound list takes the column's name a.
    auto r = decode_solution_message_v1(hex("08 01 12 01 61 1A 03 4D 69 6E 2A 01 03 5A 08" +
                                            f64hex(1.0) +
                                            "62 01 01 8A 01 01 03 90 01 02 9A 01 01 01 A0 01 01"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(*r->constraints.find_ptr("c0"), FlagList{1});
    EXPECT_EQ(*r->constraints.find_ptr("c1"), FlagList{1});
    EXPECT_EQ(*r->variable_bounds.find_ptr("a"), FlagList{1});
    EXPECT_EQ(r->feasible, FlagList{1});
  }
  // Zero samples: no flags at all, whatever the counts and names say.
  {
    // No sample count, so even a full byte of constraint bits over two lists produces no lists.
    auto r = decode_solution_message_v1(hex("1A 03 4D 61 78 8A 01 01 FF 90 01 02 AA 01 01 61"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_TRUE(r->constraints.empty());
    EXPECT_FALSE(r->feasible.has_value());
    EXPECT_EQ(r->sense, Sense::Max);
    EXPECT_FALSE(r->timing.has_value());
  }
  // Type 4 in the middle takes no values; extra names are ignored.
  {
    // Names a, t, b and z over three types, the middle one 4: the type-4 column takes no value and
    // z has no type, so only a and b remain.
    auto r = decode_solution_message_v1(hex("08 01 12 01 61 12 01 74 12 01 62 12 01 7A " +
                                            kMinimize + " 2A 03 00 04 00 32 01 01 38 02 62 01 01"));
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_EQ(r->samples.size(), 2u);
    EXPECT_EQ(r->samples.find("a")->values, std::vector<double>{1});
    EXPECT_EQ(r->samples.find("b")->values, std::vector<double>{0});
  }
  // Solution without columns or counts: no samples.
  {
    // A version-1 blob holding only the sense decodes to no samples and no objective values.
    auto r = decode_solution(blob(kMinimize, 1));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value().samples.empty());
    EXPECT_FALSE(r.value().obj_values.has_value());
  }
}

// Samples over no variables: num_samples carries their number, so that the
// flag matrices have their rows; a blob that leaves it out without columns
// has as many samples as counts.
TEST(SerSolutionV1, SamplesWithoutColumns) {
  // Two samples over no variables: the writer must still write the sample count so the reader
  // gives the flag matrix two rows.
  Solution s;
  s.counts = {2, 3};
  s.obj_values = std::vector<double>{5.0, 4.0};
  s.constraints.emplace("c", FlagList{0, 1});
  auto bytes = write_solution_message_v1(s);
  ASSERT_TRUE(bytes.ok()) << bytes.error().display();
  EXPECT_EQ(to_hex(*bytes), to_hex(hex("08 02 " + kMinimize + " 62 02 02 03 6A 10" + f64hex(5.0) +
                                       f64hex(4.0) + "8A 01 01 02 90 01 01 AA 01 01 63")));
  auto back = decode_solution_message_v1(*bytes);
  ASSERT_TRUE(back.ok()) << back.error().display();
  EXPECT_EQ(back->num_samples(), 2u);
  EXPECT_EQ(back->counts, s.counts);
  EXPECT_EQ(back->obj_values, s.obj_values);
  EXPECT_EQ(back->constraints.at("c"), (FlagList{0, 1}));
  EXPECT_EQ(back->feasible, (FlagList{0, 1}));

  // Without a sample count and without columns, the number of counts, 2, becomes the sample count.
  auto counted = decode_solution_message_v1(hex(kMinimize + " 62 02 02 03"));
  ASSERT_TRUE(counted.ok()) << counted.error().display();
  EXPECT_EQ(counted->num_samples(), 2u);
  // An explicit sample count of 3 against two counts is refused, not reconciled.
  auto disagree = decode_solution_message_v1(hex("08 03 " + kMinimize + " 62 02 02 03"));
  ASSERT_FALSE(disagree.ok());
  EXPECT_EQ(disagree.error().display(),
            "decoding failed: solution parts disagree in length: counts has 2 entries, expected 3");

  // The older layout: no columns, samples by their counts.
  auto old = decode_solution(blob("42 02 02 03", 0));
  ASSERT_TRUE(old.ok()) << old.error().display();
  EXPECT_EQ(old->num_samples(), 2u);
  EXPECT_EQ(old->counts, s.counts);
}

TEST(SerSolutionV1, MalformedMessagesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* text;  // nullptr: Decoding with any text
  };
  // The cases cover the sense, sample types, short columns, more binary columns than the bit
  // stream holds, mismatched counts, oversized announced counts, a repeated constraint name, a
  // wrong wire type and a failing timing part.
  const Case cases[] = {
      {"sense in another case", "1A 08 6D 61 78 69 6D 69 7A 65",
       "decoding failed: Matching variant not found"},
      {"sense absent", "08 00", "decoding failed: Matching variant not found"},
      {"sample type 5", "08 01 12 01 61 " + kMinimize + " 2A 01 05 62 01 01",
       "decoding failed: invalid sample type 5 for column 'a'"},
      {"integer column short", "08 02 12 01 61 " + kMinimize + " 2A 01 02 52 01 01 62 02 01 01",
       "decoding failed: column 'a' has fewer values than samples"},
      {"more binary columns than n_bins",
       "08 01 12 01 61 12 01 62 " + kMinimize + " 2A 02 00 00 32 01 03 38 01 62 01 01",
       "decoding failed: column 'b' has fewer values than samples"},
      {"counts disagree", "08 01 12 01 61 " + kMinimize + " 2A 01 03 5A 08" + f64hex(1.0),
       "decoding failed: solution parts disagree in length: counts has 0 entries, expected 1"},
      {"flags without samples to hold them",
       "08 80 80 80 80 80 80 80 80 40 " + kMinimize + " 8A 01 01 FF 90 01 01", nullptr},
      {"samples overflow the bit count",
       "08 FF FF FF FF FF FF FF FF FF 01 12 01 61 " + kMinimize + " 2A 01 00 32 01 FF 38 04",
       nullptr},
      {"repeated constraint name",
       "08 01 12 01 61 " + kMinimize + " 2A 01 03 5A 08" + f64hex(1.0) +
           "62 01 01 8A 01 01 03 90 01 02 AA 01 01 "
           "63 AA 01 01 63",
       nullptr},
      {"counts with wrong wire type", "65 00 00 00 00",
       "decoding failed: failed to decode Protobuf message: SerSolution.counts: invalid wire type: "
       "ThirtyTwoBit (expected Varint)"},
      {"timing fails", kMinimize + " 22 05 FE 08 01 12 00 22 03 FE 08 02", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = decode_solution_message_v1(hex(c.bytes));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::Decoding) << r.error().display();
    if (c.text) {
      EXPECT_EQ(r.error().display(), c.text);
    }
  }
}

// One OptBoolVec element of field 16 (constraints) or 17 (bounds).
std::string flags_element(int field, const std::string& flags_hex) {
  const Bytes flags = hex(flags_hex);
  Bytes body = concat({hex("0A"), Bytes{static_cast<std::uint8_t>(flags.size() + 2)}, hex("0A"),
                       Bytes{static_cast<std::uint8_t>(flags.size())}, flags});
  return (field == 16 ? " 82 01 " : " 8A 01 ") +
         to_hex(Bytes{static_cast<std::uint8_t>(body.size())}) + " " + to_hex(body) + " ";
}

// Blobs whose announced lengths would make the reader build far more than it
// was given: each is refused before its columns or flag lists are made, with
// the text the built solution would have been refused with.
TEST(SerSolutionV1, LengthsAreCheckedBeforeFlagListsAreBuilt) {
  const std::string disagree = "decoding failed: solution parts disagree in length: ";
  // A million unnamed constraint columns from 128 KiB of bits over one
  // sample without a count: the solution is refused before any list is made.
  const Bytes many = wire::encode([](auto& out) {
    // One sample with 2^17 zero bytes, 2^20 bits, of flags for 2^20 unnamed lists: one flag each
    // would fit exactly, but there are no counts, so that mismatch is reported.
    out.varint_field(1, 1);
    out.string_field(3, "Minimize");
    out.bytes_field(17, Bytes(std::size_t{1} << 17, 0));
    out.varint_field(18, std::uint64_t{1} << 20);
  });
  auto r = decode_solution_message_v1(many);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), disagree + "counts has 0 entries, expected 1");

  // A name given twice shares one list and gets two flags per sample.
  const std::string column =
      "08 02 12 01 61 " + kMinimize + " 2A 01 00 32 01 01 38 01 62 02 01 01";
  auto twice =
      decode_solution_message_v1(hex(column + " 8A 01 01 FF 90 01 02 AA 01 01 78 AA 01 01 78"));
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().display(), disagree + "constraint 'x' has 4 entries, expected 2");
  // With eight samples and one byte of bits, four rows of the pair fill it:
  // the list takes the flags in row order.
  auto paired = decode_solution_message_v1(
      hex("08 08 12 01 61 " + kMinimize +
          " 2A 01 00 32 01 00 38 01 62 08 01 01 01 01 01 01 01 01"
          " 8A 01 01 B4 90 01 02 AA 01 01 78 AA 01 01 78"));
  ASSERT_TRUE(paired.ok()) << paired.error().display();
  EXPECT_EQ(*paired.value().constraints.find_ptr("x"), (FlagList{0, 0, 1, 0, 1, 1, 0, 1}));
  // The bound names default to the column names.
  auto bounds = decode_solution_message_v1(hex(column + " 9A 01 01 03 A0 01 01"));
  ASSERT_TRUE(bounds.ok()) << bounds.error().display();
  EXPECT_EQ(*bounds.value().variable_bounds.find_ptr("a"), (FlagList{1, 1}));
}

// ---- version 0 ----

TEST(SerSolutionV0, LengthsAreCheckedBeforeColumnsAreBuilt) {
  const std::string disagree = "decoding failed: solution parts disagree in length: ";
  // A thousand binary columns over one list of 4096 values, 4096 samples: each
  // column would take the list from its own position on, 4096, 4095, ...
  // values, gigabytes for a few kilobytes.
  const Bytes columns = wire::encode([](auto& out) {
    // The refusal names a1, the first column whose slice of the shared list falls short of the
    // sample count.
    out.varint_field(1, 4096);
    out.bytes_field(3, Bytes(1000, 0));
    out.bytes_field(4, Bytes(4096, 0));
    for (int i = 0; i < 1000; ++i) {
      std::string name = "a";
      name += std::to_string(i);
      out.string_field(15, name);
    }
  });
  auto r = decode_solution_v0(columns);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), disagree + "column 'a1' has 4095 entries, expected 4096");

  // A repeated name keeps its first place and its last values; a value its
  // kind refuses fails even in a column that is replaced later.
  const std::string repeated = "08 03 1A 02 00 00 42 02 01 01 7A 01 61 7A 01 61 22 03 ";
  // Every value here is 0 or 1, so decoding succeeds and a ends up with its last values.
  auto last = decode_solution_v0(hex(repeated + "01 00 01"));
  ASSERT_TRUE(last.ok()) << last.error().display();
  EXPECT_EQ(last.value().samples.find("a")->values, (std::vector<double>{0, 1}));
  // A 2 among the values is refused by kind, as SampleIncompatibleVtype, not as a decoding error.
  auto refused = decode_solution_v0(hex(repeated + "02 00 01"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), ErrorKind::SampleIncompatibleVtype);

  // Flag lists: with two samples, c0 would get two flags and c1 one.
  const std::string two_samples =
      "08 02 1A 01 03 3A 10" + f64hex(0.0) + f64hex(1.0) + "42 02 01 01 7A 01 61";
  // Each version-0 flags element is one sample's row: 01 00 gives c0 and c1 a flag each, the
  // second row 01 only c0, leaving c1 one short.
  auto flags = decode_solution_v0(
      hex(two_samples + flags_element(16, "01 00") + flags_element(16, "01")));
  ASSERT_FALSE(flags.ok());
  EXPECT_EQ(flags.error().display(), disagree + "constraint 'c1' has 1 entries, expected 2");
  // A variable named twice gets the flags of both positions of every sample.
  auto bounds = decode_solution_v0(hex(two_samples + " 7A 01 61" + flags_element(17, "01 01") +
                                       flags_element(17, "00 00")));
  ASSERT_FALSE(bounds.ok());
  EXPECT_EQ(bounds.error().display(), disagree + "bounds of 'a' has 4 entries, expected 2");
}

// An empty blob decodes to a solution with no samples whose value lists are present but empty,
// unlike a solution with samples and no lists below, and whose sense is Min.
TEST(SerSolutionV0, EmptyBlob) {
  auto r = decode_solution({});
  ASSERT_TRUE(r.ok()) << r.error().display();
  const Solution& s = r.value();
  EXPECT_TRUE(s.samples.empty());
  EXPECT_TRUE(s.counts.empty());
  ASSERT_TRUE(s.raw_energies.has_value());
  EXPECT_TRUE(s.raw_energies->empty());
  ASSERT_TRUE(s.obj_values.has_value());
  EXPECT_TRUE(s.constraints.empty());
  EXPECT_TRUE(s.variable_bounds.empty());
  EXPECT_FALSE(s.feasible.has_value());
  EXPECT_FALSE(s.timing.has_value());
  EXPECT_EQ(s.sense, Sense::Min);
}

// Version 0 keeps columns in flat lists by kind: binaries share one bins list laid out sample by
// sample, and spins another.
TEST(SerSolutionV0, ColumnsFromFlatLists) {
  // a, b, c of types 0, 1, 0; bins sample by sample; spins 1 and 2^32 - 1.
  const std::string base =
      "08 02 1A 03 00 01 00 22 04 01 00 00 01 2A 06 01 FF FF FF FF 0F 42 02 01 01 "
      "7A 01 61 7A 01 62 7A 01 63";
  auto r = decode_solution(blob(base, 0));
  ASSERT_TRUE(r.ok()) << r.error().display();
  const Solution& s = r.value();
  // bins 01 00 then 00 01 are samples 0 and 1, each giving a then c: a = {1, 0} and c = {0, 1}.
  EXPECT_EQ(s.samples.find("a")->values, (std::vector<double>{1, 0}));
  // The spin value 2^32 - 1 comes back as -1.
  EXPECT_EQ(s.samples.find("b")->values, (std::vector<double>{1, -1}));
  EXPECT_EQ(s.samples.find("c")->values, (std::vector<double>{0, 1}));
  EXPECT_EQ(s.samples.find("b")->kind, ColumnKind::Spin);
  // Without any value lists the solution has no raw energies or objective
  // values: an empty list cannot stand for two samples.
  EXPECT_FALSE(s.raw_energies.has_value());
  EXPECT_FALSE(s.obj_values.has_value());

  // has_obj_value [true, false] drops the objective values.
  auto dropped =
      decode_solution(blob(base + " 4A 10" + f64hex(1.0) + f64hex(2.0) + "52 02 01 00", 0));
  ASSERT_TRUE(dropped.ok());
  EXPECT_FALSE(dropped.value().obj_values.has_value());
  // With has_obj_value all true the two objective values are kept as given.
  auto kept = decode_solution(blob(base + " 4A 10" + f64hex(1.0) + f64hex(2.0) + "52 02 01 01", 0));
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value().obj_values, (std::vector<double>{1.0, 2.0}));

  // Type 4 between two binaries does not shift the binary columns.
  auto inverted = decode_solution(
      blob("08 01 1A 03 00 04 00 22 02 01 00 42 01 01 7A 01 61 7A 01 74 7A 01 62", 0));
  // The type-4 column t takes no bin, so b reads the second bin value, 0, not a shifted one.
  ASSERT_TRUE(inverted.ok()) << inverted.error().display();
  EXPECT_EQ(inverted.value().samples.size(), 2u);
  EXPECT_EQ(inverted.value().samples.find("b")->values, std::vector<double>{0});

  // num_samples 0: no columns at all.
  auto none = decode_solution(blob("1A 01 00 22 01 01 7A 01 61", 0));
  // With no sample count the type, bin and name fields build no column.
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none.value().samples.empty());
}

// Rows (1,0) and (1,1) are transposed into c0 = {1,1} and c1 = {0,1}, and feasibility is their
// AND, {0,1}.
TEST(SerSolutionV0, FlagsAndFeasibility) {
  const std::string two_samples =
      "08 02 1A 01 03 3A 10" + f64hex(0.0) + f64hex(1.0) + "42 02 01 01 7A 01 61";
  auto r = decode_solution(
      blob(two_samples + flags_element(16, "01 00") + flags_element(16, "01 01"), 0));
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(*r.value().constraints.find_ptr("c0"), (FlagList{1, 1}));
  EXPECT_EQ(*r.value().constraints.find_ptr("c1"), (FlagList{0, 1}));
  EXPECT_EQ(r.value().feasible, (FlagList{0, 1}));

  // An element without a vector empties the map; without bounds: no feasibility.
  auto missing = decode_solution(blob(two_samples + flags_element(16, "01 00") + " 82 01 00", 0));
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing.value().constraints.empty());
  EXPECT_FALSE(missing.value().feasible.has_value());

  // Flags beyond the first element's count are dropped.
  auto longer = decode_solution(
      blob(two_samples + flags_element(16, "01 00") + flags_element(16, "01 01 00"), 0));
  // The first element fixes the list count at two, so the third flag of the second row is ignored.
  ASSERT_TRUE(longer.ok());
  EXPECT_EQ(longer.value().constraints.size(), 2u);
  // A shorter second element leaves a list that does not cover the samples.
  auto shorter =
      decode_solution(blob(two_samples + flags_element(16, "01 00") + flags_element(16, "01"), 0));
  ASSERT_FALSE(shorter.ok());
  // Errors from decode_solution are checked through core_error() for their kind.
  EXPECT_EQ(shorter.error().core_error().kind(), ErrorKind::Decoding);

  // Bounds: per variable name.
  auto bounds =
      decode_solution(blob(two_samples + flags_element(17, "01") + flags_element(17, "00"), 0));
  // Bound rows hold one flag per variable name, here only a: rows 01 and 00 give a = {1, 0}, and
  // with no constraints feasibility follows the bounds alone.
  ASSERT_TRUE(bounds.ok()) << bounds.error().display();
  EXPECT_EQ(*bounds.value().variable_bounds.find_ptr("a"), (FlagList{1, 0}));
  EXPECT_EQ(bounds.value().feasible, (FlagList{1, 0}));
}

TEST(SerSolutionV0, SenseTextsAndInference) {
  // Three samples, objective values 3, 1, 2, all feasible.
  const std::string three = "08 03 1A 01 00 22 03 00 00 00 42 03 01 01 01 4A 18" + f64hex(3.0) +
                            f64hex(1.0) + f64hex(2.0) + " 7A 01 61" + flags_element(16, "01") +
                            flags_element(16, "01") + flags_element(16, "01");
  struct Case {
    std::string extra;
    const char* error;
    Sense sense;
  };
  // 68 carries best_sample_idx and 92 01 the sense text; the text wins over an index at the
  // maximum, and index 3 is past the three values.
  const Case cases[] = {
      {"", nullptr, Sense::Min},
      {" 68 01", nullptr, Sense::Min},
      {" 68 00", nullptr, Sense::Max},
      {" 68 03", "decoding failed: best_sample_idx 3 is past the 3 objective values", Sense::Min},
      {" 92 01 03 4D 61 78", nullptr, Sense::Max},
      {" 92 01 03 4D 69 6E 68 00", nullptr, Sense::Min},
      {" 92 01 08 6D 69 6E 69 6D 69 7A 65", "decoding failed: Matching variant not found",
       Sense::Min},
      {" 92 01 00", "decoding failed: Matching variant not found", Sense::Min},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    auto r = decode_solution(blob(three + c.extra, 0));
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), c.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().display();
      EXPECT_EQ(r.value().sense, c.sense);
    }
  }
  // Without feasibility the sense is Min whatever best_sample_idx says.
  auto plain = decode_solution(
      blob("08 01 1A 01 00 22 01 00 42 01 01 4A 08" + f64hex(3.0) + "7A 01 61 68 00", 0));
  // One sample and no flag lists, so there is no feasibility and best_sample_idx 0 is ignored.
  ASSERT_TRUE(plain.ok()) << plain.error().display();
  EXPECT_EQ(plain.value().sense, Sense::Min);
}

TEST(SerSolutionV0, TimingAndErrors) {
  // Legacy timing with 10.5 and 12.0; the decoded total is their difference, 1.5.
  const std::string legacy = "09" + f64hex(10.5) + "11" + f64hex(12.0);  // 18 bytes
  auto t = decode_solution(blob("72 12 " + legacy, 0));
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t.value().timing->total, 1.5);
  // Only the legacy field with 4.0: start then reads 0 ticks and no named timings appear.
  auto qpu_only = decode_solution(blob("72 09 19" + f64hex(4.0), 0));
  ASSERT_TRUE(qpu_only.ok());
  EXPECT_EQ(qpu_only.value().timing->start->ticks, 0);
  EXPECT_TRUE(qpu_only.value().timing->timings.empty());

  struct Case {
    std::string bytes;
    const char* text;
  };
  // Wire-type and length errors give the path from the innermost field outward, such as
  // BoolVec.values within OptBoolVec.vector within SerSolution.constraints.
  const Case cases[] = {
      {"82 01 07 0A 05 0D 00 00 00 00",
       "BoolVec.values: OptBoolVec.vector: SerSolution.constraints: invalid wire type: "
       "ThirtyTwoBit (expected "
       "Varint)"},
      {"80 01 00", "SerSolution.constraints: invalid wire type: Varint (expected LengthDelimited)"},
      {"8A 01 02 0A 05", "OptBoolVec.vector: SerSolution.variable_bounds: buffer underflow"},
      {"69 00", "SerSolution.best_sample_idx: invalid wire type: SixtyFourBit (expected Varint)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto r = decode_solution(blob(c.bytes, 0));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(),
              std::string("decoding failed: failed to decode Protobuf message: ") + c.text);
  }
  // A bin value of 2 for a binary column is refused by kind.
  auto bad_bin = decode_solution(blob("08 01 1A 01 00 22 01 02 42 01 01 7A 01 61", 0));
  ASSERT_FALSE(bad_bin.ok());
  EXPECT_EQ(bad_bin.error().core_error().kind(), ErrorKind::SampleIncompatibleVtype);
  // Sample type 5 is refused by version 0 with the same text as in version 1.
  auto bad_type = decode_solution(blob("08 01 1A 01 05 42 01 01 7A 01 61", 0));
  ASSERT_FALSE(bad_type.ok());
  EXPECT_EQ(bad_type.error().display(), "decoding failed: invalid sample type 5 for column 'a'");
  // Two samples but a single bin value, so column a comes up short and fails as Decoding.
  auto short_list = decode_solution(blob("08 02 1A 01 00 22 01 01 42 02 01 01 7A 01 61", 0));
  ASSERT_FALSE(short_list.ok());
  EXPECT_EQ(short_list.error().core_error().kind(), ErrorKind::Decoding);
}

}  // namespace
