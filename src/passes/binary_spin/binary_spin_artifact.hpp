// The artifact of the binary-spin pass and its message SerBinSpinArtifact:
// keys (1) and vals (2), the old and new names in map order, then the old (3)
// and new (4) vtype texts, both always written. Stored and read by the rules
// of passes/artifact_codec.hpp; a vtype text that is not one of the five
// (an absent one included) is CoreError::Decoding "Matching variant not
// found".
#pragma once

#include <string>

#include "core/environment.hpp"
#include "serializer/envelope.hpp"
#include "util/index_map.hpp"

namespace ov::passes {

// Old variable name to new variable name.
using NameMap = util::IndexMap<std::string, std::string>;

struct BinarySpinPassArtifact {
  NameMap map;
  core::Vtype old_vtype = core::Vtype::Binary;
  core::Vtype new_vtype = core::Vtype::Spin;
};

// Equality of the vtypes and of the map's contents, whatever its order.
bool same_artifact(const BinarySpinPassArtifact& a, const BinarySpinPassArtifact& b);

// The message bytes alone, without compression or envelope.
ser::Bytes artifact_message(const BinarySpinPassArtifact& a);
// The bytes an ErasedArtifact carries.
Result<ser::Bytes> encode_artifact(const BinarySpinPassArtifact& a);
ser::ReadResult<BinarySpinPassArtifact> decode_binary_spin_artifact(ser::ByteView data);

}  // namespace ov::passes
