// The keys of the built-in analyses, as plans and records name them
// ("infeasibile" is the stored spelling), and the ids of the passes written in
// Python. The built-in transformations carry their ids themselves (kId, see
// passes/builtin_passes.hpp).
#pragma once

#include <string_view>

namespace ov::passes::ids {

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

}  // namespace ov::passes::ids
