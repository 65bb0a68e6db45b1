/*
 * Replaces each InvertedBinary variable by one minus its Binary counterpart. The replacements are
 * gathered during a read of the environment and applied to the model together afterwards. A
 * variable lacking a counterpart ends the gathering early, and the function fails before anything
 * is applied.
 */
#include "passes/reduce_inverted_binary/reduce_inverted_binary.hpp"

#include <optional>
#include <string>

#include "core/model.hpp"
#include "passes/linear_substitution/linear_substitution.hpp"

namespace ov::passes {

pipeline::TStatus reduce_inverted_binary(core::Model& model) {
  LinearSubstitution substitution;
  const std::optional<std::string> orphan =
      model.environment_id.read([&](const core::Environment& env) -> std::optional<std::string> {
        for (const auto& [idx, v] : env.variables()) {
          if (v.vtype != core::Vtype::InvertedBinary) continue;
          if (!v.counterpart) return v.name;
          // Variable idx becomes 1.0 plus -1.0 times its counterpart.
          substitution.add(LinearReplacement{idx, 1.0, {core::OneVarTerm{*v.counterpart, -1.0}}});
        }
        return std::nullopt;
      });
  if (orphan) {
    return pipeline::TranspilerError::external(pipeline::BuiltinPassError::transformation(
        std::string(ReduceInvertedBinaryPass::kName),
        "inverted-binary variable '" + *orphan + "' has no binary counterpart"));
  }
  if (Status st = substitution.apply(model); !st.ok()) {
    return pipeline::TranspilerError::external(std::move(st).error());
  }
  return Unit{};
}

}  // namespace ov::passes
