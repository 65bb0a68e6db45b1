// The artifact blob of passes written in Python: an outer "PTA1" block with
// the artifact's class, its serialized bytes and an inner "PTB1" block naming
// the pass class whose `_backward` maps solutions back.
//
// Layout: magic (4 bytes), version byte 1, then fields, each a length
// (unsigned 32-bit, big-endian) and that many bytes. PTA1: artifact module,
// artifact qualified name, payload, PTB1 block. PTB1: pass module, pass
// qualified name. No padding, checksum or end marker; bytes after the last
// field of either block are ignored when reading.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "error/result.hpp"
#include "pipeline/errors.hpp"
#include "pipeline/record.hpp"

namespace ov::passes {

// A Python class by its `__module__` and `__qualname__`.
struct PythonClassName {
  std::string_view module;
  std::string_view qualname;
};

// A field of 2^32 bytes or more cannot be written: Internal, naming its size.
Result<std::vector<std::uint8_t>> write_ptb1_block(PythonClassName pass_class);
Result<std::vector<std::uint8_t>> write_pta1_blob(PythonClassName artifact_class,
                                                  std::string_view payload,
                                                  PythonClassName pass_class);

// What a blob holds; views into the artifact it was read from.
struct AdapterBlob {
  PythonClassName artifact_class;
  std::string_view payload;
  PythonClassName pass_class;
};

// Reads and checks the whole blob, inner block included. Errors, first met
// first: ArtifactTypeMismatch when the tag is not the adapter tag; then
// External around Decoding: "invalid artifact header" (4 bytes or fewer, or
// another magic), "unsupported artifact version: {byte}", "truncated
// artifact field length", "truncated artifact field content", or the UTF-8
// fault of a name field (index within the field). The texts do not say
// which block or field failed.
pipeline::TResult<AdapterBlob> read_adapter_blob(const pipeline::ErasedArtifact& erased);

}  // namespace ov::passes
