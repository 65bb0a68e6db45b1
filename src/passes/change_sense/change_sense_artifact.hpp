// The artifact of the change-sense pass and its message
// SerChangeSenseArtifact: did_change (1), omitted when false. Stored and read
// by the rules of passes/artifact_codec.hpp.
#pragma once

#include "serializer/envelope.hpp"

namespace ov::passes {

struct ChangeSensePassArtifact {
  bool did_change = false;
  bool operator==(const ChangeSensePassArtifact&) const = default;
};

// The message bytes alone, without compression or envelope.
ser::Bytes artifact_message(const ChangeSensePassArtifact& a);
// The bytes an ErasedArtifact carries.
Result<ser::Bytes> encode_artifact(const ChangeSensePassArtifact& a);
ser::ReadResult<ChangeSensePassArtifact> decode_change_sense_artifact(ser::ByteView data);

}  // namespace ov::passes
