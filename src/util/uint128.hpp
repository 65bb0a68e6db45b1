// The unsigned 128-bit integer: UUIDs, and exact sums of 64-bit counts (fewer
// than 2^64 counts below 2^64 each sum below 2^128).
#pragma once

namespace ov::util {

__extension__ typedef unsigned __int128 uint128_t;

}  // namespace ov::util
