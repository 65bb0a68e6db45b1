// A model as one line of text for the translator tests: every part that a
// write-read round trip must keep.
#pragma once

#include <string>

#include "core/model.hpp"
#include "text/expression_text.hpp"
#include "util/float_text.hpp"

namespace ov::formats::testing {

inline std::string side(const core::Bound& b, const char* unbounded) {
  return b.unbounded ? unbounded : util::number_text(b.value);
}

// "name|Min|objective|c1: lhs <= rhs; ...|x Real [0, inf]; ..." with the
// constraints in collection order and the variables in index order.
inline std::string describe(const core::Model& m) {
  std::string out = m.name + (m.sense == core::Sense::Min ? "|Min|" : "|Max|");
  out += text::render_expression(m.objective) + "|";
  for (const auto& [name, c] : m.constraints) {
    out += name + ": " + text::render_expression(c.lhs);
    out += c.comparator == core::Comparator::Eq ? " = " : c.comparator == core::Comparator::Le ? " <= " : " >= ";
    out += util::number_text(c.rhs) + "; ";
  }
  out += "|";
  for (const core::VarRef& v : m.environment_id.variables()) {
    const auto bounds = v.bounds().value();
    out += v.name().value() + " " + std::string(core::vtype_name(v.vtype().value())) + " [" +
           side(bounds.lower, "-inf") + ", " + side(bounds.upper, "inf") + "]; ";
  }
  return out;
}

}  // namespace ov::formats::testing
