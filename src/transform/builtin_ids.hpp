// The ids of the built-in passes and the keys of the built-in analyses, as
// records and plans name them ("infeasibile" is the stored spelling).
#pragma once

#include <string_view>

namespace ov::transform::ids {

inline constexpr std::string_view kBinarySpin = "orvo_model::binary-spin";
inline constexpr std::string_view kChangeSense = "orvo_model::change-sense";
inline constexpr std::string_view kIntegerToBinary = "orvo_model::integer-to-binary";
inline constexpr std::string_view kEqualityPenalty =
    "orvo_model::equality-constraints-to-quadratic-penalty";
inline constexpr std::string_view kGeToLe = "orvo_model::ge-to-le-constraints";
inline constexpr std::string_view kLeToEq = "orvo_model::le-to-eq-constraints";
inline constexpr std::string_view kReduceInvertedBinary = "orvo_model::reduce-inverted-binary";

inline constexpr std::string_view kCheckSpecs = "orvo_model::check-specs";
inline constexpr std::string_view kMaxBias = "orvo_model::max-bias";
inline constexpr std::string_view kMinValueForConstraint = "orvo_model::min-value-for-constraint";
inline constexpr std::string_view kSpecs = "orvo_model::specs";
inline constexpr std::string_view kCheckInfeasibleConstraints =
    "orvo_model::check-infeasibile-constraints";

// The ids under which the passes written in Python map back, and the tag of
// their artifacts.
inline constexpr std::string_view kPyTransformationAdapter =
    "orvo_model::PyTransformationPassAdapter";
inline constexpr std::string_view kPyCompositeAdapter = "orvo_model::PyCompositePassAdapter";
inline constexpr std::string_view kPyAdapterArtifact =
    "orvo_model::PyTransformationPassAdapterArtifact";

}  // namespace ov::transform::ids
