/*
 * Converts `SerTiming` bytes to and from `core::Timing`, and seconds since the epoch to 100 ns
 * ticks. Encoding first turns start and end into seconds with time_to_seconds, then emit_timing
 * writes the fields through the sink that wire::encode supplies. Both decoders collect the raw
 * field values in one read_all pass. Only afterwards do they convert start and end with
 * seconds_to_time, so a bad time fails the whole decode. Version 0 derives total from its two
 * times and keeps an optional qpu figure as a one-value named timing.
 */
#include "serializer/timing_message.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "util/float_text.hpp"

namespace ov::ser {
namespace {

using core::TimePoint;
using core::Timing;
using wire::Reader;
using wire::WireType;
using u128 = unsigned __int128;

// 2^64 exactly, the open upper bound for seconds; it keeps the arithmetic in exact_nanoseconds
// within 128 bits.
constexpr double kTwoPow64 = 18446744073709551616.0;

CoreError out_of_range(double seconds) {
  return CoreError(ErrorKind::Decoding, "time value out of range: " + util::debug_text(seconds) +
                                            " seconds since the Unix epoch");
}

// Nanoseconds of a finite s in [0, 2^64), rounded to nearest, ties to even.
u128 exact_nanoseconds(double s) {
  int exp = 0;
  const double frac = std::frexp(s, &exp);  // s = frac * 2^exp, frac in [0.5, 1)
  // frac * 2^53 is an integer in [2^52, 2^53) for any positive finite s, so no bits are lost.
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  const int e = exp - 53;                                            // s = mantissa * 2^e exactly
  const u128 scaled = static_cast<u128>(mantissa) * 1'000'000'000u;  // below 2^83
  if (e >= 0) return scaled << e;                                    // e <= 11 here
  const int shift = -e;
  // scaled is below 2^83, so any shift of 84 or more would already round to 0; the cutoff also
  // keeps every shift below 128.
  if (shift >= 100) return 0;  // below half a nanosecond
  const u128 q = scaled >> shift;
  const u128 r = scaled - (q << shift);
  const u128 half = static_cast<u128>(1) << (shift - 1);
  // Round half to even. Example: s = 1.5 gives mantissa 3 * 2^51 and shift 52, so q =
  // 1,500,000,000 and r = 0.
  return (r > half || (r == half && (q & 1))) ? q + 1 : q;
}

// `SerTiming` of version 0 and of version 1, a `timings` map entry, and
// `DoubleList`.
struct TimingV0Field {
  enum : std::uint32_t { start = 1, end = 2, qpu = 3 };
};
struct TimingV1Field {
  enum : std::uint32_t { total = 1, timings = 2, maybe_start = 3, maybe_end = 4 };
};
struct EntryField {
  enum : std::uint32_t { key = 1, value = 2 };
};
struct DoubleListField {
  enum : std::uint32_t { data = 1 };
};

struct TimingMessageV1 {
  // Borrowed only for the duration of the encode call; start and end are already in seconds.
  const Timing& timing;
  std::optional<double> start, end;
};

template <typename Sink>
void emit_timing(Sink& out, const TimingMessageV1& m) {
  // A zero total is omitted; the decoder defaults total to 0.0, so it reads back unchanged.
  if (m.timing.total != 0.0) out.double_field(TimingV1Field::total, m.timing.total);
  for (const auto& named : m.timing.timings) {
    // Named references, not a structured binding: clang before 16 cannot
    // capture one in a lambda.
    const auto& name = named.first;
    const auto& list = named.second;
    out.delimited(TimingV1Field::timings, [&](auto& entry) {
      // An empty name omits the key and an empty list omits the value; the decoder reads both
      // absences back as empty.
      if (!name.empty()) entry.string_field(EntryField::key, name);
      if (list.empty()) return;
      entry.delimited(EntryField::value,
                      [&](auto& value) { value.packed_f64(DoubleListField::data, list); });
    });
  }
  if (m.start) out.double_field(TimingV1Field::maybe_start, *m.start);
  if (m.end) out.double_field(TimingV1Field::maybe_end, *m.end);
}

Result<double> time_to_seconds(const TimePoint& t) {
  if (t.ticks < 0) {
    return CoreError(ErrorKind::Internal, "times before 1970-01-01T00:00:00 UTC cannot be encoded");
  }
  return core::ticks_to_seconds(t.ticks);
}

}  // namespace

Result<TimePoint> seconds_to_time(double seconds) {
  // Zero, including -0.0, maps straight to the epoch; every other value must pass the range check,
  // and !(seconds > 0.0) also rejects NaN.
  if (seconds == 0.0) return TimePoint{0};
  if (!(seconds > 0.0) || !std::isfinite(seconds) || seconds >= kTwoPow64) {
    return out_of_range(seconds);
  }
  // Nanoseconds are truncated to 100 ns ticks: 1.5 s gives 15,000,000 ticks, and 149 ns gives 1
  // tick.
  const u128 ticks = exact_nanoseconds(seconds) / 100;
  // Seconds below 2^64 can still exceed the int64 tick range, so the tick count is checked again.
  if (ticks > static_cast<u128>(std::numeric_limits<std::int64_t>::max())) {
    return out_of_range(seconds);
  }
  return TimePoint{static_cast<std::int64_t>(ticks)};
}

Result<wire::Bytes> encode_timing_v1(const Timing& timing) {
  std::optional<double> start, end;
  // Both times are converted before encoding, so a time before the epoch fails before any bytes
  // are written.
  if (timing.start) {
    OV_ASSIGN(start, time_to_seconds(*timing.start));
  }
  if (timing.end) {
    OV_ASSIGN(end, time_to_seconds(*timing.end));
  }
  return wire::encode([&](auto& out) { emit_timing(out, TimingMessageV1{timing, start, end}); });
}

Result<Timing> decode_timing_v1(wire::ByteView bytes) {
  Reader r(bytes);
  double total = 0.0;
  std::optional<double> start, end;
  core::DurationMap timings;
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerTiming", field); };
  auto read_entry = [&](WireType wt) {
    // A missing key leaves the name empty, and a missing value leaves the list empty.
    std::string_view name;
    std::vector<double> list;
    const bool ok = r.read_message(
        wt,
        [&](std::uint32_t field, WireType ft) {
          switch (field) {
            case EntryField::key: return r.read_string(ft, name);
            case EntryField::value:
              return r.read_message(ft, [&](std::uint32_t f, WireType t) {
                if (f == DoubleListField::data)
                  return r.read_repeated_double(t, list) || r.context("DoubleList", "data");
                return r.skip_field(f, t);
              });
            default: return r.skip_field(field, ft);
          }
        },
        /*check_type=*/false);
    if (!ok) return false;
    // A repeated key replaces the earlier list instead of adding a second entry.
    if (auto* existing = timings.find_ptr(name)) {
      *existing = std::move(list);
    } else {
      timings.emplace(std::string(name), std::move(list));
    }
    return true;
  };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    double v;
    switch (field) {
      case TimingV1Field::total: return in(r.read_double(wt, total), "total");
      case TimingV1Field::timings: return in(read_entry(wt), "timings");
      case TimingV1Field::maybe_start:
        if (!in(r.read_double(wt, v), "maybe_start")) return false;
        // start and end are optional so that their absence is kept; if a field is repeated, the
        // last value is kept.
        start = v;
        return true;
      case TimingV1Field::maybe_end:
        if (!in(r.read_double(wt, v), "maybe_end")) return false;
        end = v;
        return true;
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  Timing t;
  t.total = total;
  t.timings = std::move(timings);
  // Times are converted only after all fields are read; an out-of-range time fails the whole
  // decode.
  if (start) {
    OV_ASSIGN(t.start, seconds_to_time(*start));
  }
  if (end) {
    OV_ASSIGN(t.end, seconds_to_time(*end));
  }
  return t;
}

Result<Timing> decode_timing_v0(wire::ByteView bytes) {
  Reader r(bytes);
  // A missing start or end reads as 0.0, the epoch.
  double start = 0.0, end = 0.0;
  std::optional<double> qpu;
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerTiming", field); };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    double v;
    switch (field) {
      case TimingV0Field::start: return in(r.read_double(wt, start), "start");
      case TimingV0Field::end: return in(r.read_double(wt, end), "end");
      case TimingV0Field::qpu:
        if (!in(r.read_double(wt, v), "qpu")) return false;
        qpu = v;
        return true;
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  OV_ASSIGN(TimePoint start_time, seconds_to_time(start));
  OV_ASSIGN(TimePoint end_time, seconds_to_time(end));
  // An end before the start is refused rather than producing a negative total.
  if (end_time < start_time) {
    return CoreError(ErrorKind::Internal, "second time provided was later than self");
  }
  Timing t;
  t.start = start_time;
  t.end = end_time;
  // total comes from the tick difference, taken after both times were truncated to ticks, not from
  // end - start in seconds.
  t.total = core::ticks_to_seconds(end_time.ticks - start_time.ticks);
  // qpu, when present, becomes a one-value list under the name qpu.
  if (qpu) t.timings.emplace("qpu", std::vector<double>{*qpu});
  return t;
}

}  // namespace ov::ser
