// The artifacts that the built-in passes leave for mapping solutions back, and
// their messages: SerChangeSenseArtifact, SerBinSpinArtifact,
// SerIntegerToBinaryArtifact (with SerVarMapEntry and the string wrapper of
// its offset names) and SerLeToEqConstraintsArtifact.
//
// Promises:
//  - Encoding writes the message (fields in ascending number, map entries in
//    map order, defaults omitted), compresses it with zstd at level 3 and
//    wraps it in a version-0 envelope: 12, length, 08 01 12, length, frame.
//    It fails only when compression does (CoreError::Compression).
//  - Decoding accepts the envelope of version 0 or 1, compressed or not, and
//    the bare message. Input is taken as enveloped when it parses as an
//    envelope of version 0 or 1 with a non-empty payload; an envelope without
//    payload is no artifact envelope (the writer always stores a frame), so
//    such input is the bare message. Input that reads as an envelope and,
//    whole, as a message of the artifact with known fields only is decoded
//    both ways: the two values must agree, otherwise it is refused
//    (CoreError::Decoding) rather than read as either one. The one exception
//    is an envelope whose payload does not decode: the bare reading stands.
//  - Failures: an IoError from decompression; CoreError::Decoding for wire
//    failures (texts with their (message, field) pairs) and for a vtype text
//    that is not one of the five ("Matching variant not found").
//  - Lists of unequal length pair up to the shorter one; a name met twice
//    keeps its last value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "serializer/envelope.hpp"
#include "util/index_map.hpp"

namespace ov::ser {

struct ChangeSensePassArtifact {
  bool did_change = false;
  bool operator==(const ChangeSensePassArtifact&) const = default;
};

// Old variable name to new variable name.
using NameMap = util::IndexMap<std::string, std::string>;
// Binary variable name to its weight.
using WeightMap = util::IndexMap<std::string, std::int64_t>;

struct BinarySpinPassArtifact {
  NameMap map;
  core::Vtype old_vtype = core::Vtype::Binary;
  core::Vtype new_vtype = core::Vtype::Spin;
};

struct IntegerToBinaryArtifact {
  // Integer variable name to its binaries and their weights.
  util::IndexMap<std::string, WeightMap> varmap;
  // Integer variable name to its lower bound.
  util::IndexMap<std::string, std::int64_t> offsetmap;
};

struct LeToEqConstraintsArtifact {
  std::vector<std::string> slackvars;
  bool operator==(const LeToEqConstraintsArtifact&) const = default;
};

// Equality of the maps' contents, whatever their order.
bool same_artifact(const BinarySpinPassArtifact& a, const BinarySpinPassArtifact& b);
bool same_artifact(const IntegerToBinaryArtifact& a, const IntegerToBinaryArtifact& b);

// The message bytes alone, without compression or envelope.
Bytes artifact_message(const ChangeSensePassArtifact& a);
Bytes artifact_message(const BinarySpinPassArtifact& a);
Bytes artifact_message(const IntegerToBinaryArtifact& a);
Bytes artifact_message(const LeToEqConstraintsArtifact& a);

// The bytes an ErasedArtifact carries.
Result<Bytes> encode_artifact(const ChangeSensePassArtifact& a);
Result<Bytes> encode_artifact(const BinarySpinPassArtifact& a);
Result<Bytes> encode_artifact(const IntegerToBinaryArtifact& a);
Result<Bytes> encode_artifact(const LeToEqConstraintsArtifact& a);

ReadResult<ChangeSensePassArtifact> decode_change_sense_artifact(ByteView data);
ReadResult<BinarySpinPassArtifact> decode_binary_spin_artifact(ByteView data);
ReadResult<IntegerToBinaryArtifact> decode_integer_to_binary_artifact(ByteView data);
ReadResult<LeToEqConstraintsArtifact> decode_le_to_eq_artifact(ByteView data);

}  // namespace ov::ser
