/*
 * Turns environments, variables and bounds into display text. Functions taking a core::Environment
 * read one the caller already holds. Those taking a SharedEnvironment or VarRef look at the
 * variables through its read(). Plain bounds and variable texts print any zero as "0", while lazy
 * bounds keep the float's own number text.
 */
#include "text/environment_text.hpp"

#include "util/float_text.hpp"
#include "util/plain_text.hpp"

namespace ov::text {

namespace {

// Bounds and variable texts print a zero of either sign as "0".
void append_bound_value(std::string& out, double v) {
  if (v == 0.0) {
    out += '0';
  } else {
    util::append_number_text(out, v);
  }
}

// A lazy side is absent, explicitly unbounded or a value. Only the value case reaches the number
// text below, so -0.0 prints as "-0" here.
std::string lazy_side_text(const core::LazyBound& b) {
  switch (b.kind) {
    case core::LazyBound::Kind::NotGiven:
      return "None";
    case core::LazyBound::Kind::Unbounded:
      return "Unbounded";
    case core::LazyBound::Kind::Value:
      break;
  }
  return util::number_text(b.value);
}

std::string lazy_frame(std::string_view head, const core::LazyBounds& lazy) {
  auto [lower, upper] = render_lazy_bounds(lazy);
  std::string out(head);
  out += "(lower=";
  out += lower;
  out += ", upper=";
  out += upper;
  out += ')';
  return out;
}

}  // namespace

std::string render_f64(double x) { return util::number_text(x); }

std::string render_bounds(const core::Bounds& bounds) {
  std::string out = "Bounds(lower=";
  auto side = [&out](const core::Bound& b) {
    if (b.unbounded) {
      out += "Unbounded";
    } else {
      append_bound_value(out, b.value);
    }
  };
  side(bounds.lower);
  out += ", upper=";
  side(bounds.upper);
  out += ')';
  return out;
}

std::pair<std::string, std::string> render_lazy_bounds(const core::LazyBounds& lazy) {
  return {lazy_side_text(lazy.lower), lazy_side_text(lazy.upper)};
}

std::string lazy_bounds_str(const core::LazyBounds& lazy) { return lazy_frame("Bounds", lazy); }
std::string lazy_bounds_repr(const core::LazyBounds& lazy) {
  return lazy_frame("LazyBounds", lazy);
}

std::vector<std::string> environment_variable_names(const core::Environment& env) {
  std::vector<std::string> names;
  names.reserve(env.num_variables());
  // Names are copied in env.variables() order, with num_variables() used only to reserve room.
  for (const auto& entry : env.variables()) names.push_back(entry.second.name);
  return names;
}

std::string environment_text(const core::Environment& env) {
  std::string out = "Environment ";
  env.id().append_decimal(out);
  // With no variables the text ends right after the line break and its two blanks.
  out += "\n  ";
  bool first = true;
  for (const auto& entry : env.variables()) {
    if (!first) out += ", ";
    first = false;
    out += entry.second.name;
  }
  return out;
}

std::string environment_text(const core::SharedEnvironment& env) {
  return env.read([](const core::Environment& e) { return environment_text(e); });
}

std::string_view variable_name_or_deleted(const core::Environment& env, std::uint32_t idx) {
  const core::Variable* v = env.find(idx);
  // The view points into the variable stored in env, so it is usable only while that variable
  // exists and the environment stays locked.
  return v ? std::string_view(v->name) : std::string_view("<deleted>");
}

std::string variable_str(const core::VarRef& var) {
  return var.env().read([&](const core::Environment& e) -> std::string {
    const core::Variable* v = e.find(var.index());
    if (!v) return "<deleted>";
    std::string out = v->name;
    out += ": ";
    out += core::vtype_name(v->vtype);
    // Any other vtype stops at "name: Vtype". For Integer and Real, a side that is not a value is
    // left out: lower 0 and no upper gives "(lower=0)", and neither side gives no parentheses.
    if (v->vtype != core::Vtype::Integer && v->vtype != core::Vtype::Real) return out;
    const core::Bounds& b = v->bounds;
    if (b.lower.is_value() && b.upper.is_value()) {
      out += "(lower=";
      append_bound_value(out, b.lower.value);
      out += ", upper=";
      append_bound_value(out, b.upper.value);
      out += ')';
    } else if (b.lower.is_value()) {
      out += "(lower=";
      append_bound_value(out, b.lower.value);
      out += ')';
    } else if (b.upper.is_value()) {
      out += "(upper=";
      append_bound_value(out, b.upper.value);
      out += ')';
    }
    return out;
  });
}

std::string variable_repr(const core::VarRef& var) {
  // The locked read builds only the part up to "id=". The index and environment id are appended
  // after it returns, so both branches share that tail, e.g. "DeletedVariable(id=3, env=1)".
  std::string out = var.env().read([&](const core::Environment& e) -> std::string {
    const core::Variable* v = e.find(var.index());
    if (!v) return "DeletedVariable(id=";
    std::string s = "Variable(name=\"";
    s += v->name;
    s += "\", vtype=";
    s += core::vtype_name(v->vtype);
    s += ", id=";
    return s;
  });
  util::append_decimal(out, static_cast<std::uint64_t>(var.index()));
  out += ", env=";
  var.env().id().append_decimal(out);
  out += ')';
  return out;
}

}  // namespace ov::text
