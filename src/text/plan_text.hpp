// Texts of pass managers and pipelines: trees of steps, each a pass shown by
// its display text or a pipeline shown by its name with its steps below it.
// The transformation framework hands its plans over in this plain form.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace ov::text {

struct PlanTextStep {
  enum class Kind { Pass, Pipeline };
  Kind kind = Kind::Pass;
  std::string text;                 // a pass's display text, or a pipeline's name
  std::vector<PlanTextStep> steps;  // a pipeline's steps

  static PlanTextStep pass(std::string display) { return {Kind::Pass, std::move(display), {}}; }
  static PlanTextStep pipeline(std::string name, std::vector<PlanTextStep> steps) {
    return {Kind::Pipeline, std::move(name), std::move(steps)};
  }

  PlanTextStep(Kind k, std::string t, std::vector<PlanTextStep> s)
      : kind(k), text(std::move(t)), steps(std::move(s)) {}
  PlanTextStep(const PlanTextStep&) = default;
  PlanTextStep(PlanTextStep&&) noexcept = default;
  PlanTextStep& operator=(const PlanTextStep&) = default;
  PlanTextStep& operator=(PlanTextStep&&) noexcept = default;
  // Nested steps are taken apart from a list of its own, one level at a
  // time, however deep pipelines nest.
  ~PlanTextStep();
};

// One entry per step joined by "\n" (none after the last): a pass as `indent`
// blanks and its text, a pipeline as in render_pipeline_with_indent.
std::string render_plan_tree(std::span<const PlanTextStep> steps, std::size_t indent);
// `indent` blanks, the pipeline marker, the name, two blanks and "\n", then
// the plan tree of its steps at indent + 2.
std::string render_pipeline_with_indent(const PlanTextStep& pipeline, std::size_t indent);

// "PassManager\n" and the plan tree at indentation 0.
std::string render_pass_manager(std::span<const PlanTextStep> steps);
std::string render_pipeline(const PlanTextStep& pipeline);

}  // namespace ov::text
