// The built-in transformations as Python classes, one per row of the table
// in passes/builtin_passes.hpp, each with its artifact class.
//
// A pass object holds one immutable framework pass, so a plan step shares
// it; `forward` runs the pass's own `apply` on a copy of a model and gives
// the artifact as an object, `backward` maps a copy of a solution back
// through an artifact object with the pass's own backward function.
// Artifact objects are not module attributes and not instantiable: made by
// `forward`, by `deserialize` and by restoring an erased artifact. Three
// distinct artifact classes share the name PyArtifact. `serialize()` gives
// the bytes a record stores for the pass (empty for the passes without
// artifact content, whose `deserialize` ignores them).
#pragma once

#include <optional>

#include "pipeline/record.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

// The factor of an equality penalty: finite and greater than 0, else
// ValueError "penalty_scaling must be finite and greater than 0, is {}".
PyResult<double> checked_penalty_scaling(double scaling);

// The artifact object of a built-in pass for an erased artifact, trying the
// table's rows in order: first the passes that file their artifact under
// another pass's tag, for non-empty data only (empty data is that other
// pass's artifact), then the pass whose id is the tag. None when no row's
// data decodes; a row whose data does not decode is passed over.
std::optional<PyResult<PyRef>> restore_builtin_artifact(const pipeline::ErasedArtifact& artifact);

}  // namespace ov::py
