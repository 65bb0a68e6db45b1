/*
 * Checks the conversion of floating-point seconds to 100-nanosecond clock ticks, and the two
 * timing message codecs built on it. seconds_to_time rounds to the nearest tick and refuses
 * negative, non-finite or out-of-range input with a Decoding error. The v0 decoder always yields
 * start and end times, while the v1 codecs keep them optional and carry named lists of doubles.
 * Encoded bytes are compared as hex text, and failures are compared by their exact displayed
 * message, including field context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "serializer/timing_message.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::core;
using namespace ov::ser;
using namespace ser_test;
using ov::ErrorKind;

// A tick is 100 ns, so 1.5 s gives 15,000,000 ticks. 9e11 s gives 9e18 ticks, still below the
// int64 maximum of about 9.22e18, while 1e12 s would need 1e19 ticks and is refused.
TEST(SerTimingSeconds, ExactRoundingToTicks) {
  struct Case {
    double seconds;
    std::int64_t ticks;  // -1: refused
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.5, 15'000'000},
      {1e-7, 1},  // 99.99999999999999547 ns rounds to 100
      {4.9e-8, 0},
      // s * 1e9 in floating point would give 10000000000500000768 ns.
      {1e10 + 0.5, 100'000'000'005'000'000},
      {9e11, 9'000'000'000'000'000'000},
      {1e12, -1},  // beyond the clock's 64-bit tick count
      {18446744073709551616.0, -1},
      {-1.0, -1},
      {-1e-300, -1},
      {inf, -1},
      {std::nan(""), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    auto r = seconds_to_time(c.seconds);
    // A negative expected count marks a case that must fail, and it must fail with the Decoding
    // kind.
    if (c.ticks < 0) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind(), ErrorKind::Decoding);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().display();
      EXPECT_EQ(r->ticks, c.ticks);
    }
  }
}

TEST(SerTimingV0, StartEndAndQpu) {
  // start 10.5, end 12.0, qpu 0.0
  const Bytes full =
      hex("09 00 00 00 00 00 00 25 40 11 00 00 00 00 00 00 28 40 19 00 00 00 00 00 00 00 00");
  auto t = decode_timing_v0(full);
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t->start->ticks, 105'000'000);
  EXPECT_EQ(t->end->ticks, 120'000'000);
  // The reported total equals the span from start to end: 12.0 - 10.5 = 1.5.
  EXPECT_EQ(t->total, 1.5);
  ASSERT_EQ(t->timings.size(), 1u);
  EXPECT_EQ(*t->timings.find_ptr("qpu"), std::vector<double>{0.0});

  // With no fields at all, v0 still gives start and end at tick 0, where v1 leaves them unset.
  auto empty = decode_timing_v0({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->start->ticks, 0);
  EXPECT_EQ(empty->end->ticks, 0);
  EXPECT_EQ(empty->total, 0.0);
  EXPECT_TRUE(empty->timings.empty());

  // -0.0 start is the epoch.
  auto neg_zero = decode_timing_v0(hex("09 00 00 00 00 00 00 00 80"));
  ASSERT_TRUE(neg_zero.ok());
  EXPECT_EQ(neg_zero->start->ticks, 0);

  // A start later than the end is refused with an internal error message, not a decoding one.
  auto reversed = decode_timing_v0(hex("09 00 00 00 00 00 00 28 40 11 00 00 00 00 00 00 25 40"));
  ASSERT_FALSE(reversed.ok());
  EXPECT_EQ(reversed.error().display(),
            "internal OrvoModel error: 'second time provided was later than self'");

  // The expected message names the offending field, SerTiming.start.
  auto bad = decode_timing_v0(hex("08 01"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(
      bad.error().display(),
      "decoding failed: failed to decode Protobuf message: SerTiming.start: invalid wire type: "
      "Varint (expected SixtyFourBit)");
  // This fails with the Decoding kind, matching the refusal of -1.0 seconds above.
  auto negative = decode_timing_v0(hex("11 00 00 00 00 00 00 F0 BF"));
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error().kind(), ErrorKind::Decoding);
}

TEST(SerTimingV1, WriterBytes) {
  struct Case {
    const char* what;
    Timing timing;
    const char* bytes;
  };
  Timing named;
  named.timings.emplace("a", std::vector<double>{1.0});
  Timing unnamed_empty;
  // An entry with an empty name and an empty list is still written as two bytes, whereas a zero
  // total writes nothing.
  unnamed_empty.timings.emplace("", std::vector<double>{});
  Timing times;
  // These tick counts are written as the doubles 1.5 and 2.0 seconds.
  times.start = TimePoint{15'000'000};
  times.end = TimePoint{20'000'000};
  const Case cases[] = {
      {"nothing", Timing{}, ""},
      {"negative zero total", Timing::from_total(-0.0), ""},
      {"total", Timing::from_total(2.0), "09 00 00 00 00 00 00 00 40"},
      {"named", named, "12 0F 0A 01 61 12 0A 0A 08 00 00 00 00 00 00 F0 3F"},
      {"empty name and list", unnamed_empty, "12 00"},
      {"start and end", times, "19 00 00 00 00 00 00 F8 3F 21 00 00 00 00 00 00 00 40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = encode_timing_v1(c.timing);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(to_hex(*bytes), to_hex(hex(c.bytes)));
  }
  // One tick before the epoch cannot be written.
  Timing before_epoch;
  before_epoch.start = TimePoint{-1};
  EXPECT_FALSE(encode_timing_v1(before_epoch).ok());
}

TEST(SerTimingV1, RoundTripAndMerging) {
  Timing t;
  t.total = std::nan("");
  // This is about 1.7e9 seconds, where adjacent doubles lie 2^-22 s (about 2.4 ticks) apart, so
  // the trailing 123 ticks need not survive exactly.
  t.start = TimePoint{17'000'000'000'000'123};
  t.end = TimePoint{17'000'000'100'000'000};
  t.timings.emplace("qpu", std::vector<double>{0.25, 0.5});
  t.timings.emplace("", std::vector<double>{3.0});
  t.timings.emplace("empty", std::vector<double>{});
  auto bytes = encode_timing_v1(t);
  ASSERT_TRUE(bytes.ok());
  auto back = decode_timing_v1(*bytes);
  ASSERT_TRUE(back.ok()) << back.error().display();
  // A NaN total survives the round trip.
  EXPECT_TRUE(std::isnan(back->total));
  // Times come back within the precision of a float seconds value.
  EXPECT_NEAR(static_cast<double>(back->start->ticks), static_cast<double>(t.start->ticks), 5000.0);
  EXPECT_NEAR(static_cast<double>(back->end->ticks), static_cast<double>(t.end->ticks), 5000.0);
  ASSERT_EQ(back->timings.size(), 3u);
  for (const auto& [name, list] : t.timings) EXPECT_EQ(*back->timings.find_ptr(name), list);

  // Entries repeating a name: the later list wins; doubles one per field read
  // like packed ones.
  const Bytes packed_first = hex("12 0F 0A 01 61 12 0A 0A 08 00 00 00 00 00 00 F0 3F");
  const Bytes unpacked_second = hex("12 0E 0A 01 61 12 09 09 00 00 00 00 00 00 00 40");
  const Bytes msg = concat({packed_first, unpacked_second});
  auto merged = decode_timing_v1(msg);
  ASSERT_TRUE(merged.ok()) << merged.error().display();
  ASSERT_EQ(merged->timings.size(), 1u);
  // Both entries name "a", and the result is {2.0}, not {1.0, 2.0}: a repeated name replaces the
  // list rather than extending it.
  EXPECT_EQ(*merged->timings.find_ptr("a"), std::vector<double>{2.0});

  auto empty = decode_timing_v1({});
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->start.has_value());
  EXPECT_FALSE(empty->end.has_value());
  EXPECT_EQ(empty->total, 0.0);
}

TEST(SerTimingV1, ErrorContexts) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  // Each text follows the common prefix, with contexts listed innermost first, so DoubleList.data
  // comes before SerTiming.timings.
  const Case cases[] = {
      {"12 04 12 02 08 01",
       "DoubleList.data: SerTiming.timings: invalid wire type: Varint (expected SixtyFourBit)"},
      {"12 03 0A 01 FF", "SerTiming.timings: invalid string value: data is not UTF-8 encoded"},
      {"12 02 0A 05 00 00 00 00 00", "SerTiming.timings: delimited length exceeded"},
      // The entry's own wire type is not checked.
      {"10 00", "ok"},
      {"19 00", "SerTiming.maybe_start: buffer underflow"},
      {"20 01", "SerTiming.maybe_end: invalid wire type: Varint (expected SixtyFourBit)"},
      {"00", "invalid tag value: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto r = decode_timing_v1(hex(c.bytes));
    // The text "ok" marks input that must decode without error.
    if (std::string(c.text) == "ok") {
      EXPECT_TRUE(r.ok());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(),
                std::string("decoding failed: failed to decode Protobuf message: ") + c.text);
    }
  }
}

}  // namespace
