/*
 * Compares a model's computed specs with the required ones, builds one text line per unmet aspect,
 * and fails the analysis with those lines when there are any.
 */
#include "passes/check_specs/check_specs.hpp"

#include "core/model.hpp"
#include "passes/builtin_ids.hpp"

namespace ov::passes {

namespace {

std::string value_text(const std::optional<core::Sense>& s) {
  // An absent value prints as None in the mismatch line.
  return s ? std::string(core::sense_text(*s)) : "None";
}
template <typename Flags>
std::string value_text(const std::optional<Flags>& f) {
  return f ? f->text() : "None";
}
std::string value_text(const std::optional<std::uint64_t>& n) {
  return n ? std::to_string(*n) : "None";
}

template <typename T>
void line(std::string& out, const char* aspect, const std::optional<T>& model,
          const std::optional<T>& required) {
  out += "  ";
  out += aspect;
  out += " is '" + value_text(model) + "', expected '" + value_text(required) + "'\n";
}

template <typename Flags>
bool subset(const Flags& inner, const Flags& outer) {
  // True when inner sets no bit outside outer; for example, inner 0b101 with outer 0b111 gives
  // 0b101 & 0b000 = 0, so inner is a subset.
  return (inner.bits & ~outer.bits) == 0;
}

bool exceeds(const std::optional<std::uint64_t>& m, const std::optional<std::uint64_t>& r) {
  // Only a present requirement can be exceeded, and an absent model value counts as exceeding it;
  // for example, m 5 with r 3 exceeds, while m 3 with r 3 does not.
  return r && (!m || *m > *r);
}

}  // namespace

std::string specs_mismatch_lines(const core::ModelSpecs& m, const core::ModelSpecs& r) {
  std::string out;
  // Sense must match exactly, while vtypes and constraint types only need to be subsets of the
  // allowed ones.
  if (r.sense && (!m.sense || *m.sense != *r.sense)) line(out, "sense", m.sense, r.sense);
  if (r.vtypes && (!m.vtypes || !subset(*m.vtypes, *r.vtypes))) {
    line(out, "vtypes", m.vtypes, r.vtypes);
  }
  if (r.constraints && (!m.constraints || !subset(*m.constraints, *r.constraints))) {
    line(out, "constraint types", m.constraints, r.constraints);
  }
  if (exceeds(m.max_degree, r.max_degree)) line(out, "max degree", m.max_degree, r.max_degree);
  if (exceeds(m.max_constraint_degree, r.max_constraint_degree)) {
    line(out, "max constraint degree", m.max_constraint_degree, r.max_constraint_degree);
  }
  if (exceeds(m.max_num_variables, r.max_num_variables)) {
    line(out, "max num variables", m.max_num_variables, r.max_num_variables);
  }
  return out;
}

CheckModelSpecsAnalysis::CheckModelSpecsAnalysis(core::ModelSpecs specs)
    : BuiltinAnalysis("check-specs", ids::kCheckSpecs), specs_(std::move(specs)) {}

pipeline::TResult<pipeline::CachedResult> CheckModelSpecsAnalysis::compute(
    const core::Model& model) const {
  Result<core::ModelSpecs> actual = model.specs();
  // A failure to compute the model's specs is reported as External before any comparison.
  if (!actual.ok()) return pipeline::TranspilerError::external(std::move(actual).error());
  std::string lines = specs_mismatch_lines(actual.value(), specs_);
  // An empty string means every aspect was met.
  if (!lines.empty()) {
    return pipeline::TranspilerError::external(pipeline::BuiltinPassError::analysis(
        "check-specs", "model specs do not match the requirements:\n" + lines));
  }
  return pipeline::CachedResult::of(CheckPassed{});
}

}  // namespace ov::passes
