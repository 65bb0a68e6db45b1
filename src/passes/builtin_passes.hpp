// The one table of built-in transformations. Each row is a pass class of the
// TypedTransformation shape (passes/builtin_transformation.hpp): its id,
// name, artifact tag, decode and backward. The table fills the registry of
// backward functions; the module's restore of erased artifacts and its Python
// classes of the passes walk the same table, so a new pass is its folder plus
// one line here (and its Python face).
//
// Promises:
//  - Rows keep this order: backward functions are inserted and restore tries
//    the tags in it.
//  - A row's backward function first checks the artifact's tag against kTag
//    (ArtifactTypeMismatch naming kTag and the tag found), then decodes the
//    data (failures External) and maps the solution.
#pragma once

#include <string_view>
#include <utility>

#include "passes/binary_spin/binary_spin.hpp"
#include "passes/builtin_transformation.hpp"
#include "passes/change_sense/change_sense.hpp"
#include "passes/equality_penalty/equality_penalty.hpp"
#include "passes/ge_to_le/ge_to_le.hpp"
#include "passes/integer_to_binary/integer_to_binary.hpp"
#include "passes/le_to_eq/le_to_eq.hpp"
#include "passes/reduce_inverted_binary/reduce_inverted_binary.hpp"
#include "pipeline/registry.hpp"

namespace ov::passes {

// A list of pass classes; `each(f)` calls f.template operator()<P>() per
// class, in order.
template <class... P>
struct PassList {
  template <class F>
  static void each(F&& f) {
    (f.template operator()<P>(), ...);
  }
};

using BuiltinTransformations =
    PassList<BinarySpinPass, ChangeSensePass, EqualityConstraintsToQuadraticPenaltyPass,
             GeToLeConstraintsPass, IntegerToBinaryPass, LeToEqConstraintsPass,
             ReduceInvertedBinaryPass>;

// The artifact of pass P from an erased one: the tag checked, then decoded.
template <class P>
pipeline::TResult<typename P::Artifact> read_artifact(const pipeline::ErasedArtifact& artifact) {
  if (artifact.type_tag != P::kTag) {
    return pipeline::TranspilerError::artifact_type_mismatch(std::string(P::kTag), artifact.type_tag);
  }
  return artifact_or_error(P::decode(artifact.data));
}

// Inserts the backward function of every row under its id.
void register_core_backwards();

}  // namespace ov::passes
