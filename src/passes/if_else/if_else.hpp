// The built-in control-flow pass: a condition on the current model chooses
// the then steps or the otherwise steps, recorded as "{name}-then" or
// "{name}-else".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "error/result.hpp"
#include "pipeline/plan.hpp"

namespace ov::passes {

// The condition: true chooses the then steps. A failure fails the run with
// External around its core error.
using IfElseCondition =
    std::function<Result<bool>(const core::Model&, const pipeline::PassContext&)>;

class IfElse final : public pipeline::ControlFlowPass {
 public:
  // The key lists are the caller's (the Python class gives the unions of
  // both branches). A null condition is a fault.
  IfElse(std::string name, pipeline::Steps then, pipeline::Steps otherwise,
         std::vector<std::string> requires_, std::vector<std::string> provides,
         std::vector<std::string> invalidates, std::shared_ptr<const IfElseCondition> condition);

  std::string_view name() const override { return name_; }
  pipeline::KeyList requires_() const override { return requires_keys_; }
  pipeline::KeyList provides() const override { return provides_; }
  pipeline::KeyList invalidates() const override { return invalidates_; }
  // The then steps first, the otherwise steps second.
  std::span<const pipeline::Steps> branches() const override { return branches_; }
  pipeline::TResult<pipeline::ControlFlowPlan> run(
      const core::Model& model, const pipeline::PassContext& context) const override;
  // Both branches side by side under a header; "❔ {name} (empty)" when both
  // are empty. Widths are display columns, so the text of nested passes grows
  // linearly with the depth. Widths that would be negative (an empty then
  // branch, a name wider than the then column plus 6) count as 0.
  // Nested if-else passes are drawn first, deepest first, from a stack of
  // its own, so a pass nested as deep as plans go is drawn on any thread's
  // stack; one that stands in several places is drawn once.
  std::string fmt() const override;

  const pipeline::Steps& then_steps() const { return branches_[0]; }
  const pipeline::Steps& otherwise_steps() const { return branches_[1]; }
  const std::shared_ptr<const IfElseCondition>& condition() const { return condition_; }

 private:
  std::string name_;
  std::vector<pipeline::Steps> branches_;
  std::vector<std::string> requires_keys_;
  std::vector<std::string> provides_;
  std::vector<std::string> invalidates_;
  std::shared_ptr<const IfElseCondition> condition_;

  using Drawn = std::unordered_map<const IfElse*, std::string>;
  // This pass's text, the if-else passes in its branches taken from `drawn`.
  std::string draw(const Drawn& drawn) const;
};

}  // namespace ov::passes
