// The artifact of the le-to-eq pass and its message
// SerLeToEqConstraintsArtifact: slackvars (1), one field per name in
// constraint order. Stored and read by the rules of
// passes/artifact_codec.hpp.
#pragma once

#include <string>
#include <vector>

#include "serializer/envelope.hpp"

namespace ov::passes {

struct LeToEqConstraintsArtifact {
  std::vector<std::string> slackvars;
  bool operator==(const LeToEqConstraintsArtifact&) const = default;
};

// The message bytes alone, without compression or envelope.
ser::Bytes artifact_message(const LeToEqConstraintsArtifact& a);
// The bytes an ErasedArtifact carries.
Result<ser::Bytes> encode_artifact(const LeToEqConstraintsArtifact& a);
ser::ReadResult<LeToEqConstraintsArtifact> decode_le_to_eq_artifact(ser::ByteView data);

}  // namespace ov::passes
