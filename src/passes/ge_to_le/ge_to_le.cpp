/*
 * Rewrites each Ge constraint in place as an Le one by negating both sides; constraints with other
 * comparators are left unchanged and no constraint moves.
 */
#include "passes/ge_to_le/ge_to_le.hpp"

#include "core/model.hpp"
#include "passes/expression_negation.hpp"

namespace ov::passes {

void ge_to_le_constraints(core::ConstraintCollection& constraints) {
  for (auto it = constraints.data.begin(); it != constraints.data.end(); ++it) {
    core::Constraint& c = it.value();
    if (c.comparator != core::Comparator::Ge) continue;
    negate_in_place(c.lhs);
    c.rhs = -c.rhs;
    c.comparator = core::Comparator::Le;
  }
}

}  // namespace ov::passes
