/*
 * Turns a step list into text-tree nodes and hands them to the text renderer. Pipelines become
 * named nodes whose children are filled later from a work stack. Every other step becomes a leaf
 * holding its pass's fmt() text, or the caller's `text_of` result when one is given.
 */
#include "pipeline/plan_tree.hpp"

namespace ov::pipeline {

std::string step_text(const PlanStep& step) {
  switch (step.kind()) {
    case StepKind::Transformation:
      return step.get<TransformationPass>().fmt();
    case StepKind::Analysis:
      return step.get<AnalysisPass>().fmt();
    case StepKind::MetaAnalysis:
      return step.get<MetaAnalysisPass>().fmt();
    case StepKind::ControlFlow:
      return step.get<ControlFlowPass>().fmt();
    case StepKind::Composite:
      return step.get<CompositePass>().fmt();
    case StepKind::Pipeline:
      // Pipelines carry no pass text; plan_text_steps builds their nodes itself, so this case
      // yields an empty string.
      break;
  }
  return {};
}

// Built with an explicit stack, so deeply nested pipelines cannot exhaust the
// call stack. Every output list is sized before it is filled, which keeps the
// addresses of its elements stable while their own lists wait on the stack.
std::vector<text::PlanTextStep> plan_text_steps(std::span<const PlanStep> steps, const StepText* text_of) {
  std::vector<text::PlanTextStep> out;
  struct Job {
    std::span<const PlanStep> from;
    std::vector<text::PlanTextStep>* to;
  };
  std::vector<Job> pending{{steps, &out}};
  while (!pending.empty()) {
    const Job job = pending.back();
    pending.pop_back();
    job.to->reserve(job.from.size());
    for (const PlanStep& step : job.from) {
      if (step.kind() == StepKind::Pipeline) {
        const Pipeline& p = step.get<Pipeline>();
        job.to->push_back(text::PlanTextStep::pipeline(p.name, {}));
        // Jobs run last-in first-out, so a later pipeline in a list may be expanded first. Each
        // job fills only its own node's list, so the order of the output stays the same. For steps
        // [A, P], A's leaf and P's node are pushed, then P's steps are queued to fill P's node.
        pending.push_back({p.steps, &job.to->back().steps});
      } else {
        // `text_of` replaces step_text only for pass leaves; pipeline nodes always show their
        // name.
        job.to->push_back(text::PlanTextStep::pass(text_of ? (*text_of)(step) : step_text(step)));
      }
    }
  }
  return out;
}

std::string render_plan_tree(std::span<const PlanStep> steps, std::size_t indent, const StepText* text_of) {
  return text::render_plan_tree(plan_text_steps(steps, text_of), indent);
}

std::string render_pipeline_with_indent(const Pipeline& pipeline, std::size_t indent) {
  // The whole pipeline becomes one root node, and its leaves always use the passes' own fmt()
  // text.
  return text::render_pipeline_with_indent(
      text::PlanTextStep::pipeline(pipeline.name, plan_text_steps(pipeline.steps)), indent);
}

std::string render_pass_manager(std::span<const PlanStep> steps) {
  return text::render_pass_manager(plan_text_steps(steps));
}

std::string render_pipeline(const Pipeline& pipeline) {
  return render_pipeline_with_indent(pipeline, 0);
}

}  // namespace ov::pipeline
