// The sign flip that change-sense applies to an objective and ge-to-le to a
// left-hand side.
#pragma once

#include "core/expression.hpp"

namespace ov::passes {

// Flips the offset's sign always (0.0 becomes -0.0) and every stored
// coefficient's sign unless it is zero (NaN included), so stored zeros stay
// 0.0. Terms, their order, the parts present and the environment are kept.
inline void negate_in_place(core::Expression& e) {
  auto flip = [](double& c) {
    if (!core::is_zero(c)) c = -c;
  };
  e.offset = -e.offset;
  for (core::OneVarTerm& t : e.linear.biases.storage()) flip(t.bias);
  if (e.quadratic) {
    for (core::TwoVarTerm& row : e.quadratic->rows_mut()) {
      for (core::OneVarTerm& t : row.neighborhood.storage()) flip(t.bias);
    }
  }
  if (e.higher_order) {
    for (auto it = e.higher_order->table_mut().begin(); it != e.higher_order->table_mut().end();
         ++it) {
      flip(it.value());
    }
  }
}

}  // namespace ov::passes
