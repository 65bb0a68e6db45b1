// The texts of plans: a pass as its own text, a pipeline as a header line
// with its steps two blanks deeper (see text/plan_text.hpp for the layout).
#pragma once

#include <string>
#include <vector>

#include "pipeline/plan.hpp"
#include "text/plan_text.hpp"

namespace ov::pipeline {

// A pass step's own display text; empty for a pipeline step.
std::string step_text(const PlanStep& step);
// The plain step tree the text renderer takes.
std::vector<text::PlanTextStep> plan_text_steps(std::span<const PlanStep> steps);

std::string render_plan_tree(std::span<const PlanStep> steps, std::size_t indent);
std::string render_pipeline_with_indent(const Pipeline& pipeline, std::size_t indent);
// "PassManager\n" and the tree of the steps.
std::string render_pass_manager(std::span<const PlanStep> steps);
std::string render_pipeline(const Pipeline& pipeline);

}  // namespace ov::pipeline
