/*
 * Runs and renders the if-else control-flow pass. run asks the condition and returns the chosen
 * branch's steps under a labelled plan. fmt draws in two phases. It walks nested if-else passes
 * with an explicit stack and draws each one only after every pass inside its branches is drawn,
 * keeping the texts in a map keyed by pass address. draw then sets the two branches side by side
 * and takes nested passes' text from that map instead of recursing.
 */
#include "passes/if_else/if_else.hpp"

#include <algorithm>
#include <string_view>

#include "core/model.hpp"
#include "fault/fault.hpp"
#include "pipeline/plan_tree.hpp"
#include "text/unicode_text.hpp"
#include "util/stack_room.hpp"

namespace ov::passes {

using pipeline::ControlFlowPlan;
using pipeline::TranspilerError;
using pipeline::TResult;

IfElse::IfElse(std::string name, pipeline::Steps then, pipeline::Steps otherwise,
               std::vector<std::string> requires_, std::vector<std::string> provides,
               std::vector<std::string> invalidates,
               std::shared_ptr<const IfElseCondition> condition)
    : name_(std::move(name)),
      requires_keys_(std::move(requires_)),
      provides_(std::move(provides)),
      invalidates_(std::move(invalidates)),
      condition_(std::move(condition)) {
  // An empty std::function counts as missing too, since calling it would throw.
  if (!condition_ || !*condition_) fault("an if-else pass without its condition");
  // Order matters: then_steps reads index 0 and otherwise_steps reads index 1.
  branches_.push_back(std::move(then));
  branches_.push_back(std::move(otherwise));
}

TResult<ControlFlowPlan> IfElse::run(const core::Model& model,
                                     const pipeline::PassContext& context) const {
  // The condition may be code that runs a manager or this very pass again.
  if (!util::stack_has_room()) return TranspilerError::stack_exhausted(TranspilerError::kAskCondition);
  // A condition error becomes External, and only a successful true picks the then branch.
  Result<bool> chosen = (*condition_)(model, context);
  if (!chosen.ok()) return TranspilerError::external(std::move(chosen).error());
  if (chosen.value()) return ControlFlowPlan{name_ + "-then", then_steps()};
  return ControlFlowPlan{name_ + "-else", otherwise_steps()};
}

namespace {

constexpr std::string_view kQuestion = "\xE2\x9D\x94 ";  // U+2754 and a blank
constexpr std::string_view kHorizontal = "\xE2\x94\x80";  // ─
constexpr std::string_view kCorner = "\xE2\x94\x90";      // ┐
constexpr std::string_view kLast = "\xE2\x94\x94";        // └
constexpr std::string_view kMiddle = "\xE2\x94\x9C";      // ├
constexpr std::string_view kCheck = "\xE2\x9C\x94";       // ✔
constexpr std::string_view kCross = "\xE2\x9D\x8C";       // ❌

// Splits at every newline, so the result always has at least one element: an empty text gives one
// empty line, and a trailing newline gives an empty last line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Pads by display columns and never truncates, so a string at least as wide as width is appended
// unchanged.
void append_padded(std::string& out, std::string_view s, std::ptrdiff_t width) {
  out += s;
  const auto have = static_cast<std::ptrdiff_t>(text::display_width(s));
  if (width > have) out.append(static_cast<std::size_t>(width - have), ' ');
}

// Empty cells, such as the filler rows added to the shorter column, get no glyph. A cell followed
// by a non-empty one gets the middle glyph, and any other cell gets the closing one.
std::string_view glyph(const std::vector<std::string>& cells, std::size_t r) {
  if (cells[r].empty()) return {};
  return (r + 1 < cells.size() && !cells[r + 1].empty()) ? kMiddle : kLast;
}

// f(pass) for each if-else pass in `branches`, through pipelines but not
// through other if-else passes.
template <typename F>
void for_each_if_else_in(std::span<const pipeline::Steps> branches, F&& f) {
  // Depth-first with an explicit stack, so visit order differs from plan order; nested if-else
  // passes are reported, but their own branches are not entered.
  std::vector<std::span<const pipeline::PlanStep>> pending(branches.begin(), branches.end());
  while (!pending.empty()) {
    const std::span<const pipeline::PlanStep> steps = pending.back();
    pending.pop_back();
    for (const pipeline::PlanStep& step : steps) {
      if (step.kind() == pipeline::StepKind::Pipeline) {
        pending.push_back(step.get<pipeline::Pipeline>().steps);
      } else if (step.kind() == pipeline::StepKind::ControlFlow) {
        if (const auto* inner = dynamic_cast<const IfElse*>(&step.get<pipeline::ControlFlowPass>())) f(inner);
      }
    }
  }
}

}  // namespace

std::string IfElse::fmt() const {
  Drawn drawn;
  struct Visit {
    const IfElse* pass;
    bool expanded;
  };
  // A pass is pushed unexpanded, then expanded by pushing its nested passes, and drawn when it is
  // popped again, so its nested passes are already in drawn by then.
  std::vector<Visit> pending{{this, false}};
  while (!pending.empty()) {
    const Visit visit = pending.back();
    // A pass reachable along several paths may be on the stack more than once; after it is first
    // drawn, its other visits are dropped.
    if (drawn.contains(visit.pass)) {
      pending.pop_back();
    } else if (visit.expanded) {
      pending.pop_back();
      drawn.emplace(visit.pass, visit.pass->draw(drawn));
    } else {
      pending.back().expanded = true;
      for_each_if_else_in(visit.pass->branches(), [&](const IfElse* inner) {
        if (!drawn.contains(inner)) pending.push_back({inner, false});
      });
    }
  }
  // The starting pass sits at the bottom of the stack, so it is in drawn once the loop ends.
  return std::move(drawn.at(this));
}

std::string IfElse::draw(const Drawn& drawn) const {
  if (then_steps().empty() && otherwise_steps().empty()) {
    return std::string(kQuestion) + name_ + " (empty)";
  }
  // Nested if-else steps are replaced by their already drawn multi-line text, and every other step
  // uses the plain step text.
  const pipeline::StepText text_of = [&](const pipeline::PlanStep& step) {
    if (step.kind() == pipeline::StepKind::ControlFlow) {
      if (const auto* inner = dynamic_cast<const IfElse*>(&step.get<pipeline::ControlFlowPass>())) {
        return drawn.at(inner);
      }
    }
    return pipeline::step_text(step);
  };
  std::vector<std::string> then_cells = split_lines(pipeline::render_plan_tree(then_steps(), 0, &text_of));
  std::vector<std::string> else_cells = split_lines(pipeline::render_plan_tree(otherwise_steps(), 0, &text_of));
  // Widths are terminal columns: counting the bytes of the box-drawing
  // characters would widen every enclosing pass threefold.
  std::size_t w = 0;
  for (const std::string& line : then_cells) w = std::max(w, text::display_width(line));
  // The cross heads the otherwise column and is padded to that column's
  // width: padded to the then column's, it would make its line twice as wide
  // as the then column, doubling the width of every enclosing pass.
  std::size_t else_width = 0;
  for (const std::string& line : else_cells) else_width = std::max(else_width, text::display_width(line));
  // The shorter column gets empty cells so that both columns have n rows; every then cell,
  // including the empty ones, is then padded to w columns.
  const std::size_t n = std::max(then_cells.size(), else_cells.size());
  then_cells.resize(n);
  else_cells.resize(n);
  for (std::string& cell : then_cells) {
    std::string padded;
    append_padded(padded, cell, static_cast<std::ptrdiff_t>(w));
    cell = std::move(padded);
  }
  const auto width = static_cast<std::ptrdiff_t>(w);

  std::string out;
  out += kQuestion;
  out += name_;
  out += ' ';
  // For a then width of 10 and a name width of 2, the rule is 10 - 2 + 6 = 14 dashes; a negative
  // count draws none.
  const std::ptrdiff_t rule =
      width - static_cast<std::ptrdiff_t>(text::display_width(name_)) + 6;
  for (std::ptrdiff_t i = 0; i < rule; ++i) out += kHorizontal;
  out += kCorner;
  out += '\n';

  out += "   ";
  out += kLast;
  out += ' ';
  append_padded(out, kCheck, width - 1);
  out += "     ";
  append_padded(out, kCross, static_cast<std::ptrdiff_t>(else_width));
  out += '\n';

  for (std::size_t r = 0; r < n; ++r) {
    out.append(8, ' ');
    out += glyph(then_cells, r);
    out += ' ';
    out += then_cells[r];
    out += "  ";
    out += glyph(else_cells, r);
    out += ' ';
    out += else_cells[r];
    // No newline after the last row, because an enclosing pass splits this text into lines and a
    // trailing newline would add an empty row.
    if (r + 1 < n) out += '\n';
  }
  return out;
}

}  // namespace ov::passes
