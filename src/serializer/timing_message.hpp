// `SerTiming`: version 1 (written and read) and version 0 (read only). The
// bytes handled here carry no envelope; the solution messages wrap them.
#pragma once

#include "core/timing.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// Seconds since the Unix epoch to a time: rounded to the nearest nanosecond
// (ties to even) with exact arithmetic, then truncated to the clock's 100 ns
// ticks. Negative, non-finite and unrepresentable values are
// CoreError::Decoding.
Result<core::TimePoint> seconds_to_time(double seconds);

// Version 1: total, named timings (in the timing's order), start and end.
// Times before the epoch cannot be written and fail with CoreError::Internal.
Result<wire::Bytes> encode_timing_v1(const core::Timing& timing);
Result<core::Timing> decode_timing_v1(wire::ByteView bytes);
// Version 0: start, end (total is their difference) and an optional "qpu".
Result<core::Timing> decode_timing_v0(wire::ByteView bytes);

}  // namespace ov::ser
