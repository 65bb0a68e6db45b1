/*
 * Renders trees of PlanTextStep values as indented text. Pipelines are headed by a marker line,
 * with their steps two blanks deeper. Both the renderer and the destructor walk the tree with
 * explicit work lists instead of recursion.
 */
#include "text/plan_text.hpp"

#include <string_view>

namespace ov::text {

namespace {

// U+1F6E2 U+FE0F and a blank.
constexpr std::string_view kPipelineMarker = "\xF0\x9F\x9B\xA2\xEF\xB8\x8F ";

void append_pipeline_head(std::string& out, const PlanTextStep& p, std::size_t indent) {
  out.append(indent, ' ');
  out += kPipelineMarker;
  out += p.text;
  out += "  \n";
}

// Walks the tree with an explicit stack, so deeply nested pipelines cannot
// exhaust the call stack.
void append_tree(std::string& out, std::span<const PlanTextStep> steps, std::size_t indent) {
  struct Frame {
    std::span<const PlanTextStep> steps;
    std::size_t next;
    std::size_t indent;
  };
  std::vector<Frame> stack{{steps, 0, indent}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.steps.size()) {
      stack.pop_back();
      continue;
    }
    const PlanTextStep& step = f.steps[f.next];
    // Steps of one level are separated by "\n". A pipeline head already ends in "\n", so its first
    // child follows directly: P with passes a and b gives the head line, then "  a\n  b".
    if (f.next > 0) out += '\n';
    // next is advanced before the push because push_back may reallocate and leave f dangling.
    ++f.next;
    if (step.kind == PlanTextStep::Kind::Pipeline) {
      append_pipeline_head(out, step, f.indent);
      const std::size_t inner = f.indent + 2;
      stack.push_back({step.steps, 0, inner});  // invalidates f
    } else {
      out.append(f.indent, ' ');
      out += step.text;
    }
  }
}

}  // namespace

PlanTextStep::~PlanTextStep() {
  std::vector<std::vector<PlanTextStep>> waiting;
  if (!steps.empty()) waiting.push_back(std::move(steps));
  while (!waiting.empty()) {
    // Each level is moved out before it is destroyed, and its children's step lists are moved onto
    // waiting first. So every destroyed step has empty steps, and destruction never recurses.
    std::vector<PlanTextStep> level = std::move(waiting.back());
    waiting.pop_back();
    for (PlanTextStep& step : level) {
      if (!step.steps.empty()) waiting.push_back(std::move(step.steps));
    }
  }
}

std::string render_plan_tree(std::span<const PlanTextStep> steps, std::size_t indent) {
  std::string out;
  append_tree(out, steps, indent);
  return out;
}

std::string render_pipeline_with_indent(const PlanTextStep& pipeline, std::size_t indent) {
  std::string out;
  append_pipeline_head(out, pipeline, indent);
  append_tree(out, pipeline.steps, indent + 2);
  return out;
}

std::string render_pass_manager(std::span<const PlanTextStep> steps) {
  std::string out = "PassManager\n";
  append_tree(out, steps, 0);
  return out;
}

std::string render_pipeline(const PlanTextStep& pipeline) {
  return render_pipeline_with_indent(pipeline, 0);
}

}  // namespace ov::text
