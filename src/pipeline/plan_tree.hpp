// The texts of plans: a pass as its own text, a pipeline as a header line
// with its steps two blanks deeper (see text/plan_text.hpp for the layout).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pipeline/plan.hpp"
#include "text/plan_text.hpp"

namespace ov::pipeline {

// A pass step's own display text; empty for a pipeline step.
std::string step_text(const PlanStep& step);
// A pass step's text, as a caller that drew some passes before has it.
using StepText = std::function<std::string(const PlanStep&)>;

// The plain step tree the text renderer takes, each pass step shown by
// `text_of` (step_text when none is given).
std::vector<text::PlanTextStep> plan_text_steps(std::span<const PlanStep> steps,
                                                const StepText* text_of = nullptr);

std::string render_plan_tree(std::span<const PlanStep> steps, std::size_t indent,
                             const StepText* text_of = nullptr);
std::string render_pipeline_with_indent(const Pipeline& pipeline, std::size_t indent);
// "PassManager\n" and the tree of the steps.
std::string render_pass_manager(std::span<const PlanStep> steps);
std::string render_pipeline(const Pipeline& pipeline);

}  // namespace ov::pipeline
