// The system random source.
#pragma once

#include <cstddef>

namespace ov::util {

// Fills `buf` from the operating system's random source; a failure of the
// source is an internal fault.
void system_random_bytes(void* buf, std::size_t len);

}  // namespace ov::util
