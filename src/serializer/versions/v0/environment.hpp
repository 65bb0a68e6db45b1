// `SerEnvironment`, version 0: read only.
#pragma once

#include "core/environment.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

// A new environment (fresh identity) from version-0 message bytes; the next
// index is one past the largest index carried.
Result<core::Environment> decode_environment_v0(wire::ByteView bytes);

}  // namespace ov::ser
