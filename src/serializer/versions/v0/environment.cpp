/*
 * Parses version-0 environment fields and rebuilds an environment from them, passing version 0 to
 * both steps.
 */
#include "serializer/versions/v0/environment.hpp"

#include "serializer/environment_reader.hpp"

namespace ov::ser {

Result<core::Environment> decode_environment_v0(wire::ByteView bytes) {
  OV_ASSIGN(detail::EnvironmentFields fields, detail::parse_environment(bytes, 0));
  return detail::rebuild_environment(fields, 0);
}

}  // namespace ov::ser
