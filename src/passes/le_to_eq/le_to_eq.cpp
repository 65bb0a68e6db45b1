/*
 * Reads the per-constraint minima that the min-value analysis cached, then rewrites each Le
 * constraint in place as an equality with a new Integer slack variable, and collects the slack
 * names for the artifact. The backward step drops those slack columns from the solution's samples.
 * The pass constructor lists the min-value analysis as a requirement of this transformation.
 */
#include "passes/le_to_eq/le_to_eq.hpp"

#include "core/model.hpp"
#include "passes/builtin_analysis.hpp"
#include "passes/builtin_ids.hpp"
#include "passes/column_edit.hpp"
#include "passes/min_value_for_constraint/min_value_for_constraint.hpp"

namespace ov::passes {

namespace {

using pipeline::BuiltinPassError;
using pipeline::TranspilerError;

}  // namespace

pipeline::TResult<std::vector<std::string>> le_to_eq_constraints(
    core::Model& model, const pipeline::PassContext& context) {
  OV_ASSIGN(auto minima, cached_result<MinConstraintValues>(context, ids::kMinValueForConstraint));
  const MinConstraintValues& values = *minima;

  std::vector<std::string> slackvars;
  for (auto it = model.constraints.data.begin(); it != model.constraints.data.end(); ++it) {
    core::Constraint& c = it.value();
    if (c.comparator != core::Comparator::Le) continue;
    const core::Bound* minimum = values.find_ptr(c.name);
    if (minimum == nullptr) {
      return TranspilerError::external(BuiltinPassError::transformation(
          std::string(LeToEqConstraintsPass::kName),
          "cache does not contain an entry for constraint '" + c.name + "'"));
    }
    // The slack's range is the range lhs may take. For example, with a reported minimum of 0 and
    // rhs 5 the slack gets [0, 5], and with an unbounded minimum it gets (unlimited, 5].
    const core::LazyBounds bounds{minimum->unbounded ? core::LazyBound::unlimited()
                                                     : core::LazyBound::of(minimum->value),
                                  core::LazyBound::of(c.rhs)};
    Result<core::VarRef> slack = model.environment_id.add_variable_with_fallback(
        "slack_" + c.name, core::Vtype::Integer, bounds);
    if (!slack.ok()) return TranspilerError::external(std::move(slack).error());
    const core::VarRef& s = slack.value();
    // An index only means something within its own environment, so this check comes before the
    // slack index goes into lhs.
    if (!s.env().same_as(c.lhs.envidx)) {
      return TranspilerError::external(CoreError(ErrorKind::DifferentEnvironments));
    }
    if (Status st = s.check(); !st.ok()) return TranspilerError::external(std::move(st).error());
    // lhs - slack == 0 with slack in [min, rhs] holds exactly when min <= lhs <= rhs. For example,
    // x + 2y <= 5 becomes x + 2y - slack == 0.
    c.lhs.linear.add(s.index(), -1.0);
    c.rhs = 0.0;
    c.comparator = core::Comparator::Eq;
    // The name is read back from the variable because the fallback may have given it a name other
    // than "slack_" + c.name.
    Result<std::string> name = s.name();
    if (!name.ok()) return TranspilerError::external(std::move(name).error());
    slackvars.push_back(std::move(name).value());
  }
  return slackvars;
}

pipeline::TResult<core::Solution> le_to_eq_backward(
    const LeToEqConstraintsArtifact& artifact, core::Solution solution) {
  ColumnEdit edit(solution.samples);
  for (const std::string& name : artifact.slackvars) edit.remove(name);
  // The column edit is finished before aggregating, so samples that differed only in slack values
  // merge.
  std::move(edit).finish();
  solution.aggregate();
  return solution;
}

LeToEqConstraintsPass::LeToEqConstraintsPass()
    : TypedTransformation({std::string(ids::kMinValueForConstraint)}) {}

}  // namespace ov::passes
