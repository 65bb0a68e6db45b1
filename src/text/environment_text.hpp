// Texts of environments, variables, bounds and plain numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/environment.hpp"

namespace ov::text {

// The number text of a float ("2", "0.5", "-0", "inf", "NaN").
std::string render_f64(double x);

// "Bounds(lower={}, upper={})": "Unbounded", "0" for a zero of either sign,
// else the number text.
std::string render_bounds(const core::Bounds& bounds);

// (lower, upper) side texts of the caller's bounds: "None", "Unbounded" or
// the number text (negative zero stays "-0").
std::pair<std::string, std::string> render_lazy_bounds(const core::LazyBounds& lazy);
// The same sides in the frames "Bounds(lower={}, upper={})" and
// "LazyBounds(lower={}, upper={})".
std::string lazy_bounds_str(const core::LazyBounds& lazy);
std::string lazy_bounds_repr(const core::LazyBounds& lazy);

// The name of a variable of a locked environment, or "<deleted>" when the
// index no longer resolves.
std::string_view variable_name_or_deleted(const core::Environment& env, std::uint32_t idx);

// Variable names in the order the variables were added. Reads an environment
// the caller has locked.
std::vector<std::string> environment_variable_names(const core::Environment& env);
// "Environment {id in decimal}\n  {names joined by ", "}".
std::string environment_text(const core::Environment& env);
// Takes the environment's read lock for the call.
std::string environment_text(const core::SharedEnvironment& env);

// "name: Vtype" with "(lower=.., upper=..)" for the finite sides of Integer
// and Real variables; "<deleted>" when the index no longer resolves.
std::string variable_str(const core::VarRef& var);
// "Variable(name=\"..\", vtype=.., id=.., env=..)", or
// "DeletedVariable(id=.., env=..)" when the index no longer resolves.
std::string variable_repr(const core::VarRef& var);

}  // namespace ov::text
