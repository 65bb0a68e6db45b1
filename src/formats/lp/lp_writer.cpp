#include "formats/lp/lp_writer.hpp"

#include <cmath>

#include "core/expression_items.hpp"
#include "core/index_positions.hpp"
#include "core/model.hpp"
#include "formats/lp/lp_reader.hpp"
#include "formats/writer_errors.hpp"
#include "util/float_text.hpp"

namespace ov::formats {

namespace {

using core::Environment;
using core::Expression;
using core::Variable;
using core::Vtype;

constexpr std::size_t kLineBytes = 88;

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool has_balanced_parentheses(std::string_view name) {
  int depth = 0;
  for (char c : name) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

class LpTextWriter {
 public:
  LpTextWriter(const core::Model& model, const Environment& env)
      : model_(model), env_(env) {}

  Result<std::string> write();

 private:
  Result<const Variable*> variable(std::uint32_t idx) const {
    const Variable* v = env_.find(idx);
    if (!v) return core::variable_not_existing(idx);
    return v;
  }
  Result<std::string_view> name_of(std::uint32_t idx) const;
  static void word(std::string& to, std::string_view w) {
    to += ' ';
    to += w;
  }
  // A signed term: "- |c|" for a negative c, "+ c" when not first, "c" when
  // first, each followed by the term's names.
  static void signed_number(std::string& to, double c, bool first);
  Status expression(const Expression& e, bool is_objective);
  Status bounds();
  Status lists();

  const core::Model& model_;
  const Environment& env_;
  core::IndexPositions in_objective_;  // the objective's variables
  std::string out_;
  std::string linear_;
  std::string quadratic_;
};

Result<std::string_view> LpTextWriter::name_of(std::uint32_t idx) const {
  OV_ASSIGN(const Variable* v, variable(idx));
  // The reader adds its variables under the name rules, and its tokens keep
  // parentheses in a name only when balanced; a decoded environment may hold
  // names that fail either.
  if (!has_balanced_parentheses(v->name) || !core::validate_variable_name(v->name).ok())
    return CoreError(ErrorKind::Translation,
                     "cannot create an LP file from a model with the variable name " + debug_quote(v->name));
  return std::string_view(v->name);
}

void LpTextWriter::signed_number(std::string& to, double c, bool first) {
  if (std::signbit(c)) {
    word(to, "-");
  } else if (!first) {
    word(to, "+");
  }
  to += ' ';
  util::append_number_text(to, std::abs(c));
}

// Appends each word after a blank, so the text starts with one when it is
// not empty.
Status LpTextWriter::expression(const Expression& e, bool is_objective) {
  // The walk yields linear terms before quadratic ones, but quadratic terms
  // are written first: each kind has its own buffer.
  linear_.clear();
  quadratic_.clear();
  bool has_constant = false;
  double constant = 0.0;
  for (core::ExpressionTerms terms(e); auto t = terms.next();) {
    const double c = t->coefficient;
    if (t->indices.size() > 2)
      return CoreError(ErrorKind::Translation,
                       "cannot create an LP file from a model with higher order terms");
    if (!std::isfinite(c))
      return CoreError(
          ErrorKind::Translation,
          "cannot create an LP file from a model with a NaN or infinite coefficient or constant");
    // Objective products stand doubled inside "[ ... ] / 2"; above DBL_MAX / 2
    // that is inf, which the reader would take for a variable's name.
    const double written = is_objective && t->indices.size() == 2 ? 2.0 * c : c;
    if (!std::isfinite(written))
      return CoreError(ErrorKind::Translation,
                       "cannot create an LP file from a model with an objective coefficient too large "
                       "to be written doubled");
    if (t->indices.empty()) {
      has_constant = true;
      constant = c;
      continue;
    }
    for (std::uint32_t idx : t->indices) {
      OV_ASSIGN(const Variable* v, variable(idx));
      if (v->vtype == Vtype::InvertedBinary)
        return CoreError(ErrorKind::Translation,
                         "cannot create an LP file from a model with inverted binary variables");
      if (is_objective) in_objective_.insert(idx);
    }
    if (t->indices.size() == 1) {
      OV_ASSIGN(const std::string_view name, name_of(t->indices[0]));
      signed_number(linear_, c, linear_.empty());
      word(linear_, name);
    } else {
      OV_ASSIGN(const std::string_view u, name_of(t->indices[0]));
      OV_ASSIGN(const std::string_view v, name_of(t->indices[1]));
      signed_number(quadratic_, written, quadratic_.empty());
      word(quadratic_, u);
      word(quadratic_, "*");
      word(quadratic_, v);
    }
  }
  if (is_objective) {
    for (std::uint32_t idx : constraint_variable_indices(model_.constraints)) {
      if (in_objective_.contains(idx)) continue;
      OV_ASSIGN(const Variable* v, variable(idx));
      if (v->vtype == Vtype::InvertedBinary) continue;
      OV_ASSIGN(const std::string_view name, name_of(idx));
      word(linear_, "+");
      word(linear_, "0");
      word(linear_, name);
    }
  }
  if (!quadratic_.empty()) {
    word(out_, "[");
    out_ += quadratic_;
    word(out_, "]");
    if (is_objective) {
      word(out_, "/");
      word(out_, "2");
    }
    // The joining "+" merges into a leading "-" of the linear words.
    if (!linear_.empty() && !linear_.starts_with(" -")) word(out_, "+");
  }
  out_ += linear_;
  // A constraint's constant goes to its right-hand side (see write()): other
  // readers ignore a constant on the left.
  if (has_constant && is_objective) signed_number(out_, constant, false);
  return {};
}

Status LpTextWriter::bounds() {
  out_ += "Bounds\n";
  bool any = false;
  for (const auto& [idx, v] : env_.variables()) {
    if (v.vtype == Vtype::Spin)
      return CoreError(ErrorKind::Translation, "LP files cannot contain variables of type SPIN");
    if (v.vtype != Vtype::Integer && v.vtype != Vtype::Real) continue;
    OV_ASSIGN(const std::string_view name, name_of(idx));
    // The readers refuse such a bound, so the text would not read back.
    if (v.bounds.has_side_at_wrong_infinity())
      return CoreError(ErrorKind::Translation,
                       "cannot create an LP file from a model with a lower bound of inf or an upper bound of "
                       "-inf: variable " + std::string(name));
    if (any) out_ += '\n';
    any = true;
    const core::Bound& lo = v.bounds.lower;
    const core::Bound& up = v.bounds.upper;
    out_ += ' ';
    if (up.is_value()) {
      if (lo.is_value()) {
        util::append_number_text(out_, lo.value);
      } else {
        out_ += "-inf";
      }
      out_ += " <= ";
      out_ += name;
      out_ += " <= ";
      util::append_number_text(out_, up.value);
    } else if (lo.is_value()) {
      out_ += name;
      out_ += " >= ";
      util::append_number_text(out_, lo.value);
    } else {
      out_ += name;
      out_ += " free";
    }
  }
  out_ += '\n';
  return {};
}

Status LpTextWriter::lists() {
  std::vector<std::string_view> binaries;
  std::vector<std::string_view> generals;
  for (std::uint32_t idx : model_variable_indices(model_)) {
    OV_ASSIGN(const Variable* v, variable(idx));
    switch (v->vtype) {
      case Vtype::Binary: binaries.push_back(v->name); break;
      case Vtype::Integer: generals.push_back(v->name); break;
      case Vtype::Spin:
        return CoreError(ErrorKind::Translation, "LP files cannot contain variables of type SPIN");
      default: break;
    }
  }
  const auto list = [&](std::string_view header, const std::vector<std::string_view>& names) {
    out_ += header;
    out_ += "\n ";
    const std::vector<std::string> lines = wrap_lp_pieces(names);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) out_ += '\n';
      out_ += lines[i];
      // A name alone on its line that reads as a header ("end", "bin") would
      // end the list there; written twice it is a list line like any other.
      if (is_lp_header(lines[i])) {
        out_ += ' ';
        out_ += lines[i];
      }
    }
  };
  if (!binaries.empty()) {
    list("Binaries", binaries);
    out_ += '\n';
  }
  if (!generals.empty()) list("Generals", generals);
  out_ += '\n';
  return {};
}

Result<std::string> LpTextWriter::write() {
  if (has_line_break(model_.name))
    return CoreError(ErrorKind::Translation,
                     "cannot create an LP file from a model whose name holds a line break");
  out_.reserve(64 + 48 * env_.num_variables() + 96 * model_.constraints.size());
  out_ += "\\ Model ";
  out_ += model_.name;
  out_ += "\n\\ Problem name: ";
  out_ += model_.name;
  out_ += model_.sense == core::Sense::Min ? "\n\nMinimize\n" : "\n\nMaximize\n";
  OV_TRY(expression(model_.objective, true));
  out_ += "\nSubject To\n";
  bool first = true;
  for (const auto& [name, c] : model_.constraints) {
    if (auto refused = white_space_in_constraint_name("LP", name)) return std::move(*refused);
    // The reader ends the name at the first ":", a comment at "\", and finds
    // the comparison at the first "<", ">" or "=".
    if (name.find_first_of(":\\<>=") != std::string::npos)
      return CoreError(ErrorKind::Translation,
                       "cannot create an LP file from a model with the constraint name " + debug_quote(name));
    if (std::isnan(c.rhs))
      return CoreError(ErrorKind::Translation,
                       "cannot create an LP file from a model with a NaN right-hand side");
    if (!first) out_ += '\n';
    first = false;
    out_ += ' ';
    out_ += name;
    out_ += ':';
    const std::size_t before = out_.size();
    OV_TRY(expression(c.lhs, false));
    if (out_.size() == before) out_ += ' ';
    out_ += c.comparator == core::Comparator::Eq ? " = " : c.comparator == core::Comparator::Le ? " <= " : " >= ";
    // The walk refused a non-finite constant, so this is NaN only when rhs is.
    util::append_number_text(out_, c.rhs_for_terms());
  }
  out_ += '\n';
  OV_TRY(bounds());
  OV_TRY(lists());
  out_ += "End";
  return std::move(out_);
}

}  // namespace

std::vector<std::string> wrap_lp_pieces(const std::vector<std::string_view>& words) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string_view w : words) {
    if (line.size() + w.size() <= kLineBytes) {
      if (!line.empty()) line += ' ';
      line += w;
    } else {
      lines.push_back(std::move(line));
      line.assign(w);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

Result<std::string> write_lp(const core::Model& model) {
  OV_TRY(model.check_own_environment());
  return model.environment_id.read(
      [&](const Environment& env) { return LpTextWriter(model, env).write(); });
}

}  // namespace ov::formats
