// The Python faces of the built-in passes' artifacts. Not module attributes
// and not instantiable: made by the passes' `forward`, by `deserialize` and
// by restoring an erased artifact. Three distinct classes share the name
// PyArtifact. `serialize()` gives the bytes a record stores for the pass
// (empty for the classes without content, whose `deserialize` ignores them).
#pragma once

#include "python/bind/bind.hpp"
#include "serializer/artifact_messages.hpp"

namespace ov::py {

// The classes without content hold Unit.
struct PyBinarySpinPassArtifact : Class<PyBinarySpinPassArtifact, ser::BinarySpinPassArtifact> {
  static constexpr ClassInfo info{.name = "PyBinarySpinPassArtifact"};
};
struct PyChangeSensePassArtifact : Class<PyChangeSensePassArtifact, ser::ChangeSensePassArtifact> {
  static constexpr ClassInfo info{.name = "PyChangeSensePassArtifact"};
};
struct PyReduceInvertedBinaryPassArtifact : Class<PyReduceInvertedBinaryPassArtifact, Unit> {
  static constexpr ClassInfo info{.name = "PyReduceInvertedBinaryPassArtifact"};
};
struct PyEqualityConstraintsToQuadraticPenaltyArtifact
    : Class<PyEqualityConstraintsToQuadraticPenaltyArtifact, Unit> {
  static constexpr ClassInfo info{.name = "PyEqualityConstraintsToQuadraticPenaltyArtifact"};
};
struct PyIntegerToBinaryArtifact : Class<PyIntegerToBinaryArtifact, ser::IntegerToBinaryArtifact> {
  static constexpr ClassInfo info{.name = "PyArtifact"};
};
struct PyGeToLeArtifact : Class<PyGeToLeArtifact, Unit> {
  static constexpr ClassInfo info{.name = "PyArtifact"};
};
struct PyLeToEqArtifact : Class<PyLeToEqArtifact, ser::LeToEqConstraintsArtifact> {
  static constexpr ClassInfo info{.name = "PyArtifact"};
};

}  // namespace ov::py
