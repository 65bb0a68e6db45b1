// `SerModel`: a whole model in one blob, self-contained (it carries its
// environment). The blob's envelope carries no version; each part carries its
// own in its nested payload.
#pragma once

#include <cstdint>
#include <optional>

#include "serializer/envelope.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::ser {

// The caller holds the model's read lock; the environment's read lock is
// taken here while its message is built and the expressions' indices are
// checked against it. The expressions are written by index against the
// environment beside them, so a model holding one of another environment is
// refused before anything is written: DifferentEnvironments
// (Model::check_own_environment), then InvalidInversion for an inverted
// binary without counterpart, then VariableNotExisting for the first index
// of a non-zero term (objective, then constraints) that the environment no
// longer holds (a deleted variable), then compression's errors.
Result<Bytes> encode_model(const core::Model& model, bool compress,
                           std::optional<std::int32_t> level);
// The same blob written into what `allocate` hands out; false when it hands
// out nothing.
Result<bool> encode_model_to(const core::Model& model, bool compress,
                             std::optional<std::int32_t> level, const BlobAllocator& allocate);
// The message bytes alone, without the refusals above: for a model known to
// pass them (test seeds), as otherwise the bytes do not read back to it.
Bytes write_model_message(const core::Model& model);

// A new model over a new environment (fresh identity), whatever the
// envelope's version.
ReadResult<core::Model> decode_model(ByteView blob);
Result<core::Model> decode_model_message(ByteView bytes);

}  // namespace ov::ser
