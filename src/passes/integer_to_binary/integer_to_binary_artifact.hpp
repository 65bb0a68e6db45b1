// The artifact of the integer-to-binary pass and its message
// SerIntegerToBinaryArtifact: varmap_keys (1), varmap_vals (2, one
// SerVarMapEntry per integer: its binaries' names (1) and packed weights
// (2)), offsetmap_keys (3, each name in a one-field string wrapper) and
// packed offsetmap_vals (4). Stored and read by the rules of
// passes/artifact_codec.hpp.
#pragma once

#include <cstdint>
#include <string>

#include "serializer/envelope.hpp"
#include "util/index_map.hpp"

namespace ov::passes {

// Binary variable name to its weight.
using WeightMap = util::IndexMap<std::string, std::int64_t>;

struct IntegerToBinaryArtifact {
  // Integer variable name to its binaries and their weights.
  util::IndexMap<std::string, WeightMap> varmap;
  // Integer variable name to its lower bound.
  util::IndexMap<std::string, std::int64_t> offsetmap;
};

// Equality of the maps' contents, whatever their order.
bool same_artifact(const IntegerToBinaryArtifact& a, const IntegerToBinaryArtifact& b);

// The message bytes alone, without compression or envelope.
ser::Bytes artifact_message(const IntegerToBinaryArtifact& a);
// The bytes an ErasedArtifact carries.
Result<ser::Bytes> encode_artifact(const IntegerToBinaryArtifact& a);
ser::ReadResult<IntegerToBinaryArtifact> decode_integer_to_binary_artifact(ser::ByteView data);

}  // namespace ov::passes
