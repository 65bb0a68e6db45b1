/*
 * Expands integer variables into weighted sums of new binaries and rebuilds the integer columns of
 * solutions from those binaries. integer_to_binary takes a snapshot of the environment's Integer
 * variables and checks their bounds. It then adds binaries named x_b0, x_b1, and so on, with
 * weights from binary_weights, and queues one LinearReplacement per variable in a single
 * LinearSubstitution that is applied at the end. The artifact records each integer's binaries,
 * weights and lower bound, which integer_to_binary_backward uses to recompute offset plus weighted
 * sum for every sample.
 */
#include "passes/integer_to_binary/integer_to_binary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/model.hpp"
#include "passes/column_edit.hpp"
#include "passes/linear_substitution/linear_substitution.hpp"

namespace ov::passes {

namespace {

using pipeline::BuiltinPassError;
using pipeline::TranspilerError;

// Integers of larger magnitude are not all doubles.
constexpr double kExactLimit = 9007199254740992.0;  // 2^53

// A snapshot of one integer variable, taken before any binary is added.
struct IntegerVariable {
  std::uint32_t index;
  std::string name;
  core::Bounds bounds;
};

TranspilerError pass_error(std::string msg) {
  return TranspilerError::external(
      BuiltinPassError::transformation(std::string(IntegerToBinaryPass::kName), std::move(msg)));
}

// Names the unbounded sides for the error text, or gives nothing when both sides are bounded.
std::optional<std::string> unbounded_sides(const core::Bounds& b) {
  if (b.lower.unbounded) return b.upper.unbounded ? "lower and upper" : "lower";
  if (b.upper.unbounded) return "upper";
  return std::nullopt;
}

}  // namespace

std::vector<std::int64_t> binary_weights(std::uint64_t range) {
  std::vector<std::int64_t> weights;
  if (range == 0) return weights;
  const int n = std::bit_width(range);
  weights.reserve(static_cast<std::size_t>(n));
  // Gives n - 1 powers of two, then a last weight that makes the sum exactly range. For 10, n = 4
  // gives 1, 2, 4 and then 10 - 8 + 1 = 3; for 1, the only weight is 1 - 1 + 1 = 1.
  for (int k = 0; k + 1 < n; ++k) weights.push_back(std::int64_t{1} << k);
  const std::uint64_t top = std::uint64_t{1} << (n - 1);
  weights.push_back(static_cast<std::int64_t>(range - top + 1));
  return weights;
}

pipeline::TResult<IntegerToBinaryArtifact> integer_to_binary(core::Model& model) {
  const core::SharedEnvironment& env = model.environment_id;
  // Integers are collected in one read before any variable is added, so the binaries added below
  // never appear in this list.
  std::vector<IntegerVariable> integers = env.read([](const core::Environment& e) {
    std::vector<IntegerVariable> out;
    for (const auto& [idx, v] : e.variables()) {
      if (v.vtype == core::Vtype::Integer) out.push_back({idx, v.name, v.bounds});
    }
    return out;
  });

  IntegerToBinaryArtifact artifact;
  LinearSubstitution substitution;
  // A failure keeps the variables expanded before it, as one substitution
  // per variable would.
  auto fail_after_flush = [&](TranspilerError error) -> TranspilerError {
    Status st = substitution.apply(model);
    if (!st.ok()) return TranspilerError::external(std::move(st).error());
    return error;
  };
  for (const IntegerVariable& x : integers) {
    if (auto sides = unbounded_sides(x.bounds)) {
      return fail_after_flush(pass_error("Integer variable '" + x.name +
                                         "' cannot be unbounded at " + *sides + " for this pass."));
    }
    const double lower = x.bounds.lower.value;
    const double upper = x.bounds.upper.value;
    if (std::fabs(lower) > kExactLimit || std::fabs(upper) > kExactLimit) {
      return fail_after_flush(pass_error("Integer variable '" + x.name +
                                         "' has a bound beyond 2^53 in magnitude; its values "
                                         "cannot be expanded exactly."));
    }
    // Both sides are whole numbers within 2^53, so the difference is exact
    // in 64-bit integers (in floats it may round).
    const auto offset = static_cast<std::int64_t>(lower);
    const auto top = static_cast<std::int64_t>(upper);
    // An upper bound at or below the lower one gives range 0, no binaries, and x replaced by the
    // constant offset. A lower bound of -3 and an upper bound of 4 give range 7 and weights 1, 2
    // and 4.
    const std::uint64_t range = top > offset ? static_cast<std::uint64_t>(top - offset) : 0;

    WeightMap names;
    LinearReplacement replacement{x.index, static_cast<double>(offset), {}};
    const std::vector<std::int64_t> weights = binary_weights(range);
    replacement.terms.reserve(weights.size());
    for (std::size_t k = 0; k < weights.size(); ++k) {
      std::string name = x.name + "_b" + std::to_string(k);
      // Fails when the name is already taken; binaries already added for this variable remain in
      // the environment.
      Result<core::VarRef> b = env.add_variable(name, core::Vtype::Binary, std::nullopt);
      if (!b.ok()) return fail_after_flush(TranspilerError::external(std::move(b).error()));
      replacement.terms.push_back({b.value().index(), static_cast<double>(weights[k])});
      names.emplace(std::move(name), weights[k]);
    }
    substitution.add(std::move(replacement));
    artifact.varmap.insert_or_assign(x.name, std::move(names));
    artifact.offsetmap.insert_or_assign(x.name, offset);
  }
  // All variables are substituted in one call, after every binary exists.
  Status st = substitution.apply(model);
  if (!st.ok()) return TranspilerError::external(std::move(st).error());
  return artifact;
}

pipeline::TResult<core::Solution> integer_to_binary_backward(
    const IntegerToBinaryArtifact& artifact, core::Solution solution) {
  auto backward_error = [](std::string msg) {
    return TranspilerError::external(
        BuiltinPassError::backward(std::string(IntegerToBinaryPass::kId), std::move(msg)));
  };
  const std::size_t m = solution.num_samples();
  ColumnEdit edit(solution.samples);
  for (const auto& [name, binaries] : artifact.varmap) {
    const std::int64_t* offset = artifact.offsetmap.find_ptr(name);
    if (offset == nullptr) return backward_error("No offset for variable '" + name + "' in artifact.");
    // An integer the model does not use is expanded with the environment,
    // but no solution of the output holds its binaries: it gets no column.
    // (One that has some of them and misses others still fails below.)
    const bool none_held = !binaries.empty() && std::ranges::none_of(binaries, [&](const auto& entry) {
      return edit.find(entry.first) != nullptr;
    });
    if (none_held) continue;
    // Each sample starts at the offset. With offset -3, weights 1, 2 and 4, and binaries 1, 0 and
    // 1, it ends at -3 + 1 + 4 = 2.
    std::vector<double> values(m, static_cast<double>(*offset));
    for (const auto& [binary, weight] : binaries) {
      // Each binary column is removed as it is summed, so none of them remains in the result.
      std::optional<core::SampleColumn> removed = edit.remove(binary);
      if (!removed) return backward_error("No entry for variable '" + binary + "' in solution.");
      if (removed->size() != m) {
        return backward_error("column '" + binary + "' holds " + std::to_string(removed->size()) +
                              " values for " + std::to_string(m) + " samples.");
      }
      const auto w = static_cast<double>(weight);
      for (std::size_t i = 0; i < m; ++i) values[i] += w * removed->values[i];
    }
    core::SampleColumn column{core::ColumnKind::Integer, {}};
    column.values.reserve(m);
    for (double v : values) {
      // Each sum goes through the Integer column conversion, which rejects values that are not
      // whole.
      Status st = core::convert_sample_value(column, v, std::nullopt);
      if (!st.ok()) return TranspilerError::external(std::move(st).error());
    }
    edit.insert(name, std::move(column));
  }
  // The edits are committed to the samples before identical samples are merged.
  std::move(edit).finish();
  solution.aggregate();
  return solution;
}

}  // namespace ov::passes
