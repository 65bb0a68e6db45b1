/*
 * Compresses the message and wraps the frame in the versioned envelope.
 */
#include "passes/artifact_codec.hpp"

namespace ov::passes {

Result<ser::Bytes> encode_enveloped(ser::Bytes message) {
  OV_ASSIGN(ser::Bytes compressed, ser::compress_artifact(std::move(message)));
  return ser::wrap_artifact_versioned(compressed);
}

}  // namespace ov::passes
