/*
 * Lays out a model as multi-line text through a TextWriter, and builds a one-line repr from the
 * expression and collection texts. render_model writes the name, the sense and the objective, and
 * an optional "Subject To" block. Then, under one read of the model's environment, it writes a
 * Bounds block and one block per vtype listing variable names. TermWriter picks leading or joining
 * coefficient prefixes from the writer's first_term flag, which render_model_terms resets to true
 * afterwards so the next expression starts fresh.
 */
#include "text/model_text.hpp"

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/model.hpp"
#include "fault/fault.hpp"
#include "text/environment_text.hpp"
#include "text/expression_text.hpp"
#include "util/float_text.hpp"

namespace ov::text {

namespace {

std::string_view name_of(const core::Environment& env, std::uint32_t idx) {
  return variable_name_or_deleted(env, idx);
}

void append_coefficient_prefix(std::string& out, bool first, double c) {
  if (c == 1.0) {
    if (!first) out += "+ ";
    return;
  }
  if (c == -1.0) {
    out += first ? "-" : "- ";
    return;
  }
  if (first) {
    util::append_number_text(out, c);
  } else if (c < 0.0) {
    out += "- ";
    util::append_number_text(out, -c);
  } else {
    out += "+ ";
    util::append_number_text(out, c);
  }
  out += " * ";
}

// Builds each term's text in one reused buffer and hands it to the writer
// whole.
class TermWriter {
 public:
  TermWriter(TextWriter& w, const core::Environment& env) : w_(w), env_(env) {}

  template <typename Names>
  void term(double c, Names&& append_names) {
    // Zero coefficients of either sign are skipped entirely, so they write nothing and leave the
    // first-term flag as it is.
    if (c == 0.0) return;
    // The separating blank goes through space() on its own, and the term's prefix and names reach
    // write() together in one call.
    if (!w_.first_term()) w_.space();
    text_.clear();
    append_coefficient_prefix(text_, w_.first_term(), c);
    append_names(text_);
    w_.write(text_);
    w_.set_first_term(false);
  }

  // Names are joined by " * ", e.g. "x * y"; repeated indices are not merged into powers here.
  void names(std::string& out, std::span<const std::uint32_t> indices) const {
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (i > 0) out += " * ";
      out += name_of(env_, indices[i]);
    }
  }

 private:
  TextWriter& w_;
  const core::Environment& env_;
  std::string text_;
};

}  // namespace

std::string coefficient_prefix(bool first, double coefficient) {
  std::string out;
  append_coefficient_prefix(out, first, coefficient);
  return out;
}

void render_model_terms(TextWriter& w, const core::Expression& e) {
  e.envidx.read([&](const core::Environment& env) {
    TermWriter tw(w, env);
    if (e.higher_order) {
      // Not a structured binding: clang before 16 cannot capture one.
      for (const auto& term : *e.higher_order) {
        const auto& list = term.first;
        tw.term(term.second, [&](std::string& out) { tw.names(out, list.span()); });
      }
    }
    if (e.quadratic) {
      for (const core::TwoVarTerm& row : e.quadratic->rows()) {
        for (const core::OneVarTerm& col : row.neighborhood.entries()) {
          const std::uint32_t pair[2] = {row.idx, col.idx};
          tw.term(col.bias, [&](std::string& out) { tw.names(out, pair); });
        }
      }
    }
    for (const core::OneVarTerm& t : e.linear.entries())
      tw.term(t.bias, [&](std::string& out) { out += name_of(env, t.idx); });
  });
  // The constant follows the coefficient sign rules. As the first item it is its plain number
  // text; otherwise it gets a blank and "+ " or "- " with the magnitude, so -4 after terms gives
  // "- 4".
  if (e.offset != 0.0) {
    std::string t;
    if (w.first_term()) {
      util::append_number_text(t, e.offset);
    } else {
      w.space();
      if (e.offset < 0.0) {
        t = "- ";
        util::append_number_text(t, -e.offset);
      } else {
        t = "+ ";
        util::append_number_text(t, e.offset);
      }
    }
    w.write(t);
  }
  w.set_first_term(true);
}

void render_model(TextWriter& w, const core::Model& model) {
  std::string scratch = "Model: ";
  scratch += model.name;
  w.write(scratch);
  w.newline();
  w.write(core::sense_text(model.sense));
  w.indent_more();
  w.newline();
  render_model_terms(w, model.objective);
  w.indent_less();

  if (!model.constraints.empty()) {
    w.newline();
    w.write("Subject To");
    w.indent_more();
    w.newline();
    bool first = true;
    for (const auto& [name, c] : model.constraints) {
      if (!first) w.newline();
      first = false;
      scratch = name;
      scratch += ": ";
      w.write(scratch);
      // The terms, comparator and right-hand side are written between indent_more and indent_less,
      // one level deeper than the constraint list.
      w.indent_more();
      render_model_terms(w, c.lhs);
      w.token(core::comparator_text(c.comparator));
      scratch.clear();
      // Unlike append_constraint, the right-hand side is the plain number text, so a negative zero
      // keeps its sign.
      util::append_number_text(scratch, c.rhs);
      w.write(scratch);
      w.indent_less();
    }
    w.indent_less();
  }

  model.environment_id.read([&](const core::Environment& env) {
    std::string value;
    auto write_value = [&](double v) {
      value.clear();
      util::append_number_text(value, v);
      w.write(value);
    };
    bool any_bounded = false;
    for (const auto& [idx, v] : env.variables()) {
      if (v.vtype != core::Vtype::Integer && v.vtype != core::Vtype::Real) continue;
      // The "Bounds" heading is written once, at the first Integer or Real variable, and its
      // indentation is closed only if it was opened.
      if (!any_bounded) {
        w.newline();
        w.write("Bounds");
        w.indent_more();
        any_bounded = true;
      }
      w.newline();
      const core::Bounds& b = v.bounds;
      if (b.lower.is_value()) {
        write_value(b.lower.value);
        w.token("<=");
        w.write(v.name);
        if (b.upper.is_value()) {
          w.token("<=");
          write_value(b.upper.value);
        }
      } else if (b.upper.is_value()) {
        w.write(v.name);
        w.token("<=");
        write_value(b.upper.value);
      } else {
        w.write(v.name);
        w.space();
        w.write("unbounded");
      }
    }
    if (any_bounded) w.indent_less();

    // Variable indices grouped by vtype, each group in the environment's order.
    std::array<std::vector<std::string_view>, core::kVtypeCount> groups;
    // groups is indexed by the vtype's numeric value, so it needs kVtypeCount slots. Blocks come
    // out in vtype order, with empty ones skipped.
    for (const auto& [idx, v] : env.variables())
      groups[static_cast<std::size_t>(v.vtype)].push_back(v.name);
    for (std::size_t t = 0; t < groups.size(); ++t) {
      if (groups[t].empty()) continue;
      w.newline();
      w.write(core::vtype_name(static_cast<core::Vtype>(t)));
      w.indent_more();
      w.newline();
      for (std::size_t i = 0; i < groups[t].size(); ++i) {
        if (i > 0) w.space();
        w.write(groups[t][i]);
      }
      w.indent_less();
    }
  });
}

std::string model_text(const core::Model& model) {
  TextWriter w;
  render_model(w, model);
  return w.take();
}

std::string model_repr(const core::Model& model, const RenderOpts& opts) {
  if (!is_plain(opts))
    fault("internal error: entered unreachable code: cannot format Model for PySol opts");
  std::string out = "Model(name=";
  out += model.name;
  out += ", sense=";
  out += core::sense_text(model.sense);
  out += ", objective=";
  append_expression(out, model.objective);
  out += ", constraints=";
  append_constraint_collection(out, model.constraints);
  out += ')';
  return out;
}

}  // namespace ov::text
