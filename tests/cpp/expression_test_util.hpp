// Small helpers shared by the expression tests.
#pragma once

#include <cstdio>
#include <string>

#include "core/expression.hpp"
#include "core/expression_items.hpp"

namespace ov::core::testing {

inline VarRef add_var(const SharedEnvironment& env, const std::string& name, Vtype vtype) {
  return env.add_variable(name, vtype, std::nullopt).value();
}

// The non-zero terms as text, e.g. "2*[1] 4*[0,2] 3*[]", in walk order.
inline std::string terms(const Expression& e) {
  std::string out;
  for (ExpressionTerms walk(e); auto t = walk.next();) {
    if (!out.empty()) out += ' ';
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g*[", t->coefficient);
    out += buf;
    for (std::size_t i = 0; i < t->indices.size(); ++i) {
      if (i) out += ',';
      out += std::to_string(t->indices[i]);
    }
    out += ']';
  }
  return out;
}

}  // namespace ov::core::testing
