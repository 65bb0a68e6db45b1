/*
 * Registers, for each built-in pass id, how a solution is mapped back through that pass. Passes
 * that carry an artifact get a closure: it checks the artifact's type tag, decodes the artifact's
 * bytes, and hands the decoded artifact and the solution to the pass's backward function. The
 * other passes are registered with unchanged_backward.
 */
#include "transform/builtin_backwards.hpp"

#include <string>

#include "transform/binary_spin/binary_spin.hpp"
#include "transform/builtin_ids.hpp"
#include "transform/change_sense/change_sense.hpp"
#include "transform/integer_to_binary/integer_to_binary.hpp"
#include "transform/le_to_eq/le_to_eq.hpp"
#include "transpiler/registry.hpp"

namespace ov::transform {

namespace {

using transpiler::BackwardFn;
using transpiler::TResult;

// Checks the tag, decodes the data with `decode` and maps with `map`.
template <typename Artifact, typename Map>
BackwardFn decoding_backward(std::string_view expected_tag,
                             ser::ReadResult<Artifact> (*decode)(ser::ByteView), Map map) {
  // The tag is copied into a std::string so the closure does not depend on the caller's view;
  // decode and map are captured by value.
  return [expected = std::string(expected_tag), decode, map](
             const transpiler::ErasedArtifact& artifact,
             core::Solution solution) -> TResult<core::Solution> {
    // A mismatch returns an error naming the expected and actual tags before any decoding is
    // tried.
    if (artifact.type_tag != expected) {
      return transpiler::TranspilerError::artifact_type_mismatch(expected, artifact.type_tag);
    }
    // A decode failure is turned into an error by artifact_or_error and returned from the closure.
    OV_ASSIGN(auto decoded, artifact_or_error(decode(artifact.data)));
    return map(decoded, std::move(solution));
  };
}

}  // namespace

void register_core_backwards() {
  using transpiler::unchanged_backward;
  transpiler::BackwardRegistry& r = transpiler::BackwardRegistry::instance();
  // Converts each id view into the std::string key that the registry is given.
  auto id = [](std::string_view s) { return std::string(s); };
  r.insert(id(ids::kBinarySpin), decoding_backward(ids::kBinarySpin,
                                                   &ser::decode_binary_spin_artifact,
                                                   &binary_spin_backward));
  r.insert(id(ids::kChangeSense),
           decoding_backward(ids::kChangeSense, &ser::decode_change_sense_artifact,
                             [](const ser::ChangeSensePassArtifact& a, core::Solution s) {
                               // change_sense_backward yields a plain Solution, so its result is
                               // wrapped in a TResult to match what the closure returns.
                               return TResult<core::Solution>(change_sense_backward(a, std::move(s)));
                             }));
  r.insert(id(ids::kEqualityPenalty), unchanged_backward(id(ids::kEqualityPenalty)));
  r.insert(id(ids::kGeToLe), unchanged_backward(id(ids::kGeToLe)));
  r.insert(id(ids::kIntegerToBinary),
           decoding_backward(ids::kIntegerToBinary, &ser::decode_integer_to_binary_artifact,
                             &integer_to_binary_backward));
  r.insert(id(ids::kLeToEq), decoding_backward(ids::kEqualityPenalty, &ser::decode_le_to_eq_artifact,
                                               &le_to_eq_backward));
  r.insert(id(ids::kReduceInvertedBinary), unchanged_backward(id(ids::kReduceInvertedBinary)));
}

}  // namespace ov::transform
