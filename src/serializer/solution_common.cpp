/*
 * Holds the reading helpers shared by both solution message versions: sense parsing,
 * overflow-checked multiplication, and the length check and feasibility derivation that finish
 * every decoded solution.
 */
#include "serializer/solution_common.hpp"

#include <string>

namespace ov::ser::detail {

Result<core::Sense> parse_sense(std::string_view text) {
  if (text == "Minimize" || text == "Min") return core::Sense::Min;
  if (text == "Maximize" || text == "Max") return core::Sense::Max;
  return CoreError::from_enum_parse();
}

std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

Status finish_solution(core::Solution& s) {
  if (auto st = s.check_lengths(); !st.ok()) {
    return CoreError(ErrorKind::Decoding,
                     "solution parts disagree in length: " + st.error().text());
  }
  if (s.constraints.empty() && s.variable_bounds.empty()) {
    s.feasible.reset();
    return {};
  }
  // Every sample starts feasible and is ANDed with each flag list; check_lengths makes each list
  // num_samples long. Constraint flags [1,0,1] and bound flags [1,1,0] give [1,0,0].
  core::FlagList feasible(s.num_samples(), 1);
  for (const core::FlagMap* map : {&s.constraints, &s.variable_bounds}) {
    for (const auto& [name, flags] : *map) {
      for (std::size_t i = 0; i < flags.size(); ++i) feasible[i] &= flags[i] ? 1 : 0;
    }
  }
  s.feasible = std::move(feasible);
  return {};
}

}  // namespace ov::ser::detail
