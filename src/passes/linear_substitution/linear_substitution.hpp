// Replacing many variables of a model at once, each by a constant plus
// linear terms over variables that are not replaced themselves. The passes
// that swap one kind of variable for another (binary-spin, integer-to-binary,
// reduce-inverted-binary) replace thousands of variables in objectives of
// millions of terms; one substitution per variable would rebuild every
// expression once per variable.
//
// Promises:
//  - The result equals replacing the targets one after another with
//    Model::substitute in Keep mode, products reduced by the same vtype
//    rules, up to the order in which float terms are summed: a binary
//    target's twin is replaced by 1 - the replacement in the same pass.
//  - The old variables stay in the environment.
//  - An expression with no non-zero term over a target is left exactly as it
//    is, stored zeros included.
//  - Every target and every variable a replacement names must exist, checked
//    before anything changes (VariableNotExisting); an expression of another
//    environment fails with DifferentEnvironments. On failure the model is
//    unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/term/linear.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::passes {

struct LinearReplacement {
  std::uint32_t target = 0;
  double offset = 0.0;
  // Terms over variables that are not targets, each index once.
  std::vector<core::OneVarTerm> terms;
};

namespace detail {
// A replacement as stored: its terms sit in one list shared by all, so a
// substitution of many variables allocates nothing per variable.
struct StoredReplacement {
  std::uint32_t target = 0;
  double offset = 0.0;
  std::size_t first = 0;  // position of the terms in the shared list
  std::size_t count = 0;
};
}  // namespace detail

class LinearSubstitution {
 public:
  // A target given twice, or a replacement naming a target, makes apply
  // fail with an Internal error before anything changes; the twin of a
  // binary target counts as a target.
  void add(const LinearReplacement& replacement) {
    add(replacement.target, replacement.offset, replacement.terms);
  }
  void add(std::uint32_t target, double offset, std::span<const core::OneVarTerm> terms);
  // Room for `count` replacements of `terms` terms in all.
  void reserve(std::size_t count, std::size_t terms);
  bool empty() const { return replacements_.empty(); }
  std::size_t size() const { return replacements_.size(); }

  // Replaces in the objective, then in every constraint's lhs.
  Status apply(core::Model& model) const;

 private:
  // apply without adding the twins' replacements.
  Status apply_as_given(core::Model& model) const;

  std::vector<detail::StoredReplacement> replacements_;
  std::vector<core::OneVarTerm> terms_;
};

}  // namespace ov::passes
