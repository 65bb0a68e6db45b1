/*
 * Produces the str text of expressions, constraints and constraint collections, plus small string
 * helpers. append_expression sorts terms into linear, quadratic and higher-order classes under the
 * environment's read lock, naming variables through variable_name_or_deleted. It then joins the
 * classes highest degree first with the constant last, and runs a fixed series of textual rewrites
 * to settle signs and spacing. The constraint functions wrap it with the comparator and right-hand
 * side, and the render_ variants accept Plain options only.
 */
#include "text/expression_text.hpp"

#include <span>

#include "core/expression_items.hpp"
#include "fault/fault.hpp"
#include "text/environment_text.hpp"
#include "util/float_text.hpp"
#include "util/plain_text.hpp"

namespace ov::text {

namespace {

std::string_view name_of(const core::Environment& env, std::uint32_t idx) {
  return variable_name_or_deleted(env, idx);
}

// A coefficient of 1 prints nothing and -1 only a minus; any other prints its number text and a
// blank, so 2.5 gives "2.5 " before the names.
void append_prefix(std::string& out, double c) {
  if (c == 1.0) return;
  if (c == -1.0) {
    out += '-';
    return;
  }
  util::append_number_text(out, c);
  out += ' ';
}

// Stored index lists are ascending, so equal indices are adjacent and each
// run is one name (distinct indices have distinct names).
void append_product(std::string& out, const core::Environment& env,
                    std::span<const std::uint32_t> indices) {
  if (indices.size() == 1) {
    out += name_of(env, indices[0]);
  } else if (indices.size() == 2) {
    out += name_of(env, indices[0]);
    if (indices[0] == indices[1]) {
      out += "^2";
    } else {
      out += ' ';
      out += name_of(env, indices[1]);
    }
  } else {
    // Three or more indices are grouped by runs, so indices naming x, x, y print "x^2 y".
    for (std::size_t i = 0; i < indices.size();) {
      std::size_t j = i + 1;
      while (j < indices.size() && indices[j] == indices[i]) ++j;
      if (i > 0) out += ' ';
      out += name_of(env, indices[i]);
      if (j - i > 1) {
        out += '^';
        util::append_decimal(out, static_cast<std::uint64_t>(j - i));
      }
      i = j;
    }
  }
}

// The texts of one degree class, joined by blanks.
struct TermClass {
  std::string text;
  bool empty = true;
};

void append_piece(std::string& joined, std::string_view piece) {
  if (!joined.empty()) joined += ' ';
  joined += piece;
}

[[noreturn]] void unreachable_opts(std::string_view what) {
  fault("internal error: entered unreachable code: cannot format " + std::string(what) +
        " for PySol opts");
}

}  // namespace

void append_replaced(std::string& out, std::string_view text, std::string_view from,
                     std::string_view to) {
  std::size_t pos = 0;
  // An empty `from` skips the loop and copies the text unchanged, which also avoids matching
  // forever at one position.
  while (!from.empty()) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  append_replaced(out, text, from, to);
  return out;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = util::whitespace_at(text, i);
    if (n == 0) {
      out += text[i++];
      continue;
    }
    // Consecutive white-space characters are skipped together and emitted as one blank; leading
    // and trailing runs become a blank, not nothing.
    while (n != 0) {
      i += n;
      n = util::whitespace_at(text, i);
    }
    out += ' ';
  }
  return out;
}

void append_expression(std::string& out, const core::Expression& e) {
  TermClass linear, quadratic, higher;
  std::string constant;
  std::string term;  // reused for every later term
  e.envidx.read([&](const core::Environment& env) {
    for (const core::TermView& t : core::ExpressionTerms(e)) {
      // A constant is built as "+" and its number, with "+-" folded to "-", so 3 gives "+3" and -3
      // gives "-3". A later constant term replaces an earlier one.
      if (t.indices.empty()) {
        term.clear();
        term += '+';
        util::append_number_text(term, t.coefficient);
        constant.clear();
        append_replaced(constant, term, "+-", "-");
        continue;
      }
      TermClass& cls = t.indices.size() == 1 ? linear : t.indices.size() == 2 ? quadratic : higher;
      // The first term of a class has no sign. Later ones get "+", and a negative coefficient
      // folds "+-" to "-", so x then -2 y gives "x -2 y".
      if (cls.empty) {
        append_prefix(cls.text, t.coefficient);
        append_product(cls.text, env, t.indices);
        cls.empty = false;
        continue;
      }
      term.clear();
      term += '+';
      append_prefix(term, t.coefficient);
      append_product(term, env, t.indices);
      cls.text += ' ';
      append_replaced(cls.text, term, "+-", "-");
    }
  });

  // An expression with only a constant drops its "+", so "+3" prints as "3".
  if (linear.empty && quadratic.empty && higher.empty && !constant.empty()) {
    out += replace_all(constant, "+", "");
    return;
  }
  std::string joined;
  if (!higher.empty) append_piece(joined, higher.text);
  if (!quadratic.empty) {
    if (!joined.empty()) append_piece(joined, "+");
    append_piece(joined, quadratic.text);
  }
  if (!linear.empty) {
    if (!joined.empty()) append_piece(joined, "+");
    append_piece(joined, linear.text);
  }
  if (!constant.empty()) append_piece(joined, constant);

  // The clean-up rewrites, in this order.
  joined = replace_all(joined, " -", " - ");
  joined = replace_all(joined, " +", " + ");
  joined = collapse_white_space(joined);
  // After the spacing rewrites and the collapse, a class starting negative reads "a + - x^2", and
  // this step folds it to "a - x^2". "x -2 y" has already become "x - 2 y".
  joined = replace_all(joined, "+ -", "-");
  // The text is empty only when there is no term and no constant, which prints "0".
  if (joined.empty()) {
    out += '0';
  } else {
    out += joined;
  }
}

std::string render_expression(const core::Expression& e) {
  std::string out;
  append_expression(out, e);
  return out;
}

void append_constraint(std::string& out, const core::Constraint& c) {
  append_expression(out, c.lhs);
  out += ' ';
  out += core::comparator_text(c.comparator);
  out += ' ';
  if (c.rhs == 0.0) {
    out += '0';
  } else {
    util::append_number_text(out, c.rhs);
  }
}

std::string render_constraint(const core::Constraint& c, const RenderOpts& opts) {
  if (!is_plain(opts)) unreachable_opts("Constraint");
  std::string out;
  append_constraint(out, c);
  return out;
}

void append_constraint_collection(std::string& out, const core::ConstraintCollection& cc) {
  auto entry = [&out](const std::string& name, const core::Constraint& c) {
    out += name;
    out += ": ";
    append_constraint(out, c);
  };
  if (cc.empty()) {
    out += "{}";
  } else if (cc.size() == 1) {
    out += '{';
    entry(cc.begin()->first, cc.begin()->second);
    out += '}';
  } else {
    out += '{';
    for (const auto& [name, c] : cc) {
      out += "\n  ";
      entry(name, c);
      out += ',';
    }
    out += "\n}";
  }
}

std::string render_constraint_collection(const core::ConstraintCollection& cc,
                                         const RenderOpts& opts) {
  if (!is_plain(opts)) unreachable_opts("ConstraintCollection");
  std::string out;
  append_constraint_collection(out, cc);
  return out;
}

}  // namespace ov::text
