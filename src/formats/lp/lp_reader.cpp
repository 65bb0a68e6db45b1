/*
 * Reads LP-format text into a core::Model in two passes. SectionReader walks the text line by
 * line: it drops a byte-order mark and backslash comments, sorts each line into a section header
 * or content, and collects a section's content in buffer_. When the next header arrives, the
 * finished section is turned into LpSections: objective tokens, constraint token spans, interned
 * names and each name's bounds and integrality marks. read_lp then creates the variables in sorted
 * name order and parses the objective and each constraint's token span against them. Every refusal
 * is a CoreError of kind Translation, returned as a value.
 */
#include "formats/lp/lp_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "core/model.hpp"
#include "formats/reader_errors.hpp"
#include "util/float_text.hpp"
#include "util/lower_case.hpp"
#include "util/number_reader.hpp"
#include "util/plain_text.hpp"
#include "util/utf8.hpp"

namespace ov::formats {

namespace {

using core::Comparator;
using core::LazyBound;

// Start is the state before any header. Unsupported and Content only come out of classify: the
// first is refused at once, and the second is passed to content() under the current state.
enum class Section : std::uint8_t {
  Start,
  Minimize,
  Maximize,
  Constraints,
  Bounds,
  Generals,
  Binaries,
  Semi,
  End,
  Unsupported,
  Content,
};

const std::string kMultipleObjectives =
    "Multiple objectives found in LP file. Only a single objective is supported.";

// The full upper-case form; ASCII text (nearly every line) without ICU.
std::string upper_case(std::string_view s) {
  // On the first byte of 0x80 or above, the whole original text goes to the full mapping, so a
  // partly mapped copy is never returned.
  std::string out(s);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) return util::full_upper_case(s);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Upper-casing never shortens a text in scalars, so a line longer than the
// longest header ("GENERAL CONSTRAINTS") is content without being mapped.
constexpr std::size_t kLongestHeader = 19;

// Needs a non-empty line, since it reads back(); read skips empty lines and is_lp_header checks
// for them. Any line ending in a colon counts as an unsupported section, including a constraint
// label that stands alone on its line.
Section classify(std::string_view line) {
  if (line.back() == ':') return Section::Unsupported;
  if (util::utf8_length(line) > kLongestHeader) return Section::Content;
  const std::string u = upper_case(line);
  struct Header {
    std::string_view text;
    Section section;
  };
  static constexpr Header kHeaders[] = {
      {"MIN", Section::Minimize},
      {"MINIMUM", Section::Minimize},
      {"MINIMIZE", Section::Minimize},
      {"MAX", Section::Maximize},
      {"MAXIMUM", Section::Maximize},
      {"MAXIMIZE", Section::Maximize},
      {"ST", Section::Constraints},
      {"S.T.", Section::Constraints},
      {"SUCH THAT", Section::Constraints},
      {"SUBJECT TO", Section::Constraints},
      {"BOUND", Section::Bounds},
      {"BOUNDS", Section::Bounds},
      {"GEN", Section::Generals},
      {"GENERAL", Section::Generals},
      {"GENERALS", Section::Generals},
      {"INTEGERS", Section::Generals},
      {"BIN", Section::Binaries},
      {"BINARY", Section::Binaries},
      {"BINARIES", Section::Binaries},
      {"SEMI", Section::Semi},
      {"SEMIS", Section::Semi},
      {"SEMI-CONTINUOUS", Section::Semi},
      {"END", Section::End},
      {"SOS", Section::Unsupported},
      {"G.C.", Section::Unsupported},
      {"SCENARIO", Section::Unsupported},
      {"USER CUTS", Section::Unsupported},
      {"MULTI-OBJECTIVES", Section::Unsupported},
      {"LAZY CONSTRAINTS", Section::Unsupported},
      {"GENERAL CONSTRAINT", Section::Unsupported},
      {"GENERAL CONSTRAINTS", Section::Unsupported},
  };
  // Matching is exact against the upper-cased line, so "Subject To" matches, but "SUBJECT  TO"
  // with two blanks is content.
  for (const Header& h : kHeaders)
    if (u == h.text) return h.section;
  return Section::Content;
}

bool is_blank(std::string_view s) { return util::trim_view(s).empty(); }

// Calls f(piece) for each trimmed, non-empty piece of `text` between line feeds.
template <typename F>
Status for_each_line(std::string_view text, F&& f) {
  std::size_t start = 0;
  // The loop runs while start <= size, so the piece after the last line feed is still visited, and
  // an empty text gives one empty piece that is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = util::trim_view(text.substr(start, end - start));
    if (!piece.empty()) OV_TRY(f(piece));
    start = end + 1;
  }
  return {};
}

// The words of `text` between runs of Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // whitespace_at gives the byte length of a white-space character at i, or 0, so multi-byte
  // Unicode blanks are skipped whole.
  while (i < text.size()) {
    while (i < text.size())
      if (const std::size_t n = util::whitespace_at(text, i)) i += n; else break;
    const std::size_t start = i;
    while (i < text.size() && util::whitespace_at(text, i) == 0) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The non-empty pieces of `text` between the characters of `separators`.
std::vector<std::string_view> split_dropping_empty(std::string_view text,
                                                   std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Each character of separators splits on its own. With "<=", "0 <= x <= 1" gives "0 ", " x " and
  // " 1"; the empty piece between '<' and '=' is dropped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::size_t count_occurrences(std::string_view text, std::string_view op) {
  std::size_t count = 0;
  // Matches do not overlap: the search resumes after each match, so "==" counts once in "==" but
  // "=" counts twice in "==".
  for (std::size_t pos = text.find(op); pos != std::string_view::npos;
       pos = text.find(op, pos + op.size()))
    ++count;
  return count;
}

struct Operator {
  std::string_view text;
  Comparator comparator;
};

// The order matters. Two-character operators come first, so "x <= 5" is read as "<=", not as "<"
// followed by "=5".
constexpr Operator kOperators[] = {
    {"==", Comparator::Eq}, {"<=", Comparator::Le}, {">=", Comparator::Ge},
    {"=", Comparator::Eq},  {"<", Comparator::Le},  {">", Comparator::Ge},
};

// The first operator of the search order that occurs in `text`, and where.
std::optional<std::pair<Operator, std::size_t>> find_operator(std::string_view text) {
  // Returns the first occurrence of the first operator in this order that appears at all. For "a
  // >= b <= c" that is "<=", even though ">=" comes earlier in the text.
  for (const Operator& op : kOperators)
    if (const std::size_t pos = text.find(op.text); pos != std::string_view::npos)
      return std::pair{op, pos};
  return std::nullopt;
}

class SectionReader {
 public:
  Result<LpSections> read(std::string_view text);

 private:
  Status header(Section next, std::string_view line);
  Status content(std::string_view line);
  Status leave_section();
  Status constraint_line(std::string_view line);
  Status bounds_line(std::string_view line);
  Result<LazyBound> bound_value(std::string_view piece, std::string_view line, bool lower);
  LpNameUse& use_of(std::string_view name);
  // Whether the pending text holds exactly one of the first operator (in
  // search order) that it holds at all.
  bool constraint_complete() const {
    // Example: "x + y" alone gives all zero counts and is not complete. Adding "<= 5" makes the
    // "<=" count 1, so the row is complete. "x <= y <= 5" has a "<=" count of 2, so it stays
    // pending.
    for (const std::size_t count : pending_operators_)
      if (count > 0) return count == 1;
    return false;
  }
  void clear_pending() {
    pending_.clear();
    pending_operators_.fill(0);
  }

  // Accumulates the result across sections. Names are interned here as they are met, and uses may
  // lag behind names until read ends.
  LpSections out_;
  Section state_ = Section::Start;
  // The Semi header as written, kept so that refusing its content quotes it.
  std::string semi_header_;
  // The current section's collected content. Constraint and bound rows are each on their own line
  // here, and objective or name-list lines are joined by blanks.
  std::string buffer_;
  // Constraint text still waiting for its single comparison operator; it may span several lines.
  std::string pending_;
  // Occurrences in pending_ of each operator of kOperators.
  std::array<std::size_t, std::size(kOperators)> pending_operators_{};
  // Never reset, so a second labelled objective line anywhere in the file is refused.
  bool label_seen_ = false;
  // The length of the label that opens the objective's text ("obj:"), which
  // the buffer keeps so that errors quote the objective as its line reads.
  std::size_t objective_label_ = 0;
  // Set by an END header; read stops there and ignores the rest of the text.
  bool ended_ = false;
};

Result<LpSections> SectionReader::read(std::string_view text) {
  // A byte-order mark would hide the first header.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t start = 0;
  // Lines are split on line feeds only; the trim removes a carriage return before a line feed.
  while (start < text.size() && !ended_) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = util::trim_view(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    // A line that starts with a backslash is a comment. It is only examined for a "Problem name:"
    // entry, and the text after its first colon becomes the model name.
    if (line.front() == '\\') {
      if (upper_case(line).find("PROBLEM NAME") != std::string::npos) {
        if (const std::size_t colon = line.find(':'); colon != std::string_view::npos)
          out_.name = std::string(util::trim_view(line.substr(colon + 1)));
      }
      continue;
    }
    // A backslash later in a line starts a comment, so only the text before it is kept.
    if (const std::size_t comment = line.find('\\'); comment != std::string_view::npos) {
      line = util::trim_view(line.substr(0, comment));
      if (line.empty()) continue;
    }
    const Section section = classify(line);
    if (section == Section::Unsupported)
      return CoreError(ErrorKind::Translation, "Unsupported section '" + std::string(line) + "'");
    if (section == Section::Content) {
      OV_TRY(content(line));
    } else {
      OV_TRY(header(section, line));
    }
  }
  // Without END the last section is never left. Text still collected for it is refused here
  // instead of being dropped.
  if (!ended_ && !is_blank(buffer_)) {
    // The buffer as collected: a label in place of its separating blank.
    std::string message = "unexpected rest in LP file: ";
    if (objective_label_ > 0) message += ' ';
    message.append(buffer_, objective_label_);
    return CoreError(ErrorKind::Translation, std::move(message));
  }
  // Names met only in the objective or in constraints get a use with all defaults, so uses can be
  // indexed by every name number.
  out_.uses.resize(out_.names.size());
  return std::move(out_);
}

Status SectionReader::header(Section next, std::string_view line) {
  // Constraint text that never became complete is joined onto the buffer's last line, so it is
  // parsed, and refused if needed, with that section rather than lost.
  buffer_ += ' ';
  buffer_ += pending_;
  // The section is parsed before the state moves on, so its content is read under the section it
  // appeared in.
  OV_TRY(leave_section());
  buffer_.clear();
  objective_label_ = 0;
  clear_pending();
  if (next == Section::End) {
    ended_ = true;
    return {};
  }
  state_ = next;
  if (next == Section::Semi) semi_header_ = std::string(line);
  return {};
}

Status SectionReader::content(std::string_view line) {
  switch (state_) {
    case Section::Minimize:
    case Section::Maximize: {
      // Up to the colon is the objective's label. If the buffer is still blank, the whole line is
      // kept and the label's length remembered; otherwise the label is cut off and the rest is
      // joined on.
      if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        if (label_seen_) return CoreError(ErrorKind::Translation, kMultipleObjectives);
        label_seen_ = true;
        if (is_blank(buffer_)) {
          buffer_.assign(line);
          objective_label_ = colon + 1;
          return {};
        }
        line = line.substr(colon + 1);
      }
      buffer_ += ' ';
      buffer_ += line;
      return {};
    }
    case Section::Constraints: {
      pending_ += ' ';
      pending_ += line;
      // The blank between lines keeps every operator within one line, so the
      // counts of the pending text are the sums of its lines' counts: a row
      // wrapped over many lines is scanned once, not once per line.
      for (std::size_t k = 0; k < std::size(kOperators); ++k)
        pending_operators_[k] += count_occurrences(line, kOperators[k].text);
      // A complete row moves to the buffer as one line. For "c1: x +" then "y >= 2", the buffer
      // gains "\n  c1: x + y >= 2".
      if (constraint_complete()) {
        buffer_ += '\n';
        buffer_ += pending_;
        clear_pending();
      }
      return {};
    }
    case Section::Bounds:
      buffer_ += '\n';
      buffer_ += line;
      return {};
    case Section::Generals:
    case Section::Binaries:
      buffer_ += ' ';
      buffer_ += line;
      return {};
    case Section::Semi:
      // The Semi header itself is accepted, but any content under it is refused.
      return CoreError(ErrorKind::Translation, "Unsupported section '" + semi_header_ + "'");
    case Section::Start:
      return content_before_first_section(line);
    default:
      return {};
  }
}

// Parses the collected buffer according to the section being left. Unsupported states and Start
// parse nothing.
Status SectionReader::leave_section() {
  const bool blank = is_blank(buffer_);
  switch (state_) {
    case Section::Minimize:
    case Section::Maximize: {
      const core::Sense sense =
          state_ == Section::Maximize ? core::Sense::Max : core::Sense::Min;
      if (blank) {
        // An empty objective still states the sense, unless one was taken.
        if (!out_.objective_taken) out_.sense = sense;
        return {};
      }
      // A second non-blank objective section is refused, whatever its sense.
      if (out_.objective_taken) return CoreError(ErrorKind::Translation, kMultipleObjectives);
      // Quoted as its lines read, joined, with the label that opens it.
      OV_TRY(tokenize_lp_into(std::string_view(buffer_).substr(objective_label_), out_.objective,
                              out_.names, util::trim_view(buffer_)));
      out_.objective_taken = true;
      out_.sense = sense;
      return {};
    }
    case Section::Constraints:
      if (blank) return {};
      return for_each_line(buffer_, [&](std::string_view l) { return constraint_line(l); });
    case Section::Bounds:
      if (blank) return {};
      return for_each_line(buffer_, [&](std::string_view l) { return bounds_line(l); });
    case Section::Generals:
    case Section::Binaries: {
      const bool general = state_ == Section::Generals;
      // Every word marks a name, interning names that appear nowhere else.
      for (std::string_view word : words_of(buffer_)) {
        LpNameUse& use = use_of(word);
        (general ? use.general : use.binary) = true;
      }
      return {};
    }
    default:
      return {};
  }
}

Status SectionReader::constraint_line(std::string_view line) {
  LpConstraint c;
  std::string_view body = line;
  // Everything before the first colon is the constraint's name, and the rest is the body.
  if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    c.name = std::string(util::trim_view(line.substr(0, colon)));
    body = util::trim_view(line.substr(colon + 1));
  }
  const auto op = find_operator(body);
  if (!op)
    return CoreError(ErrorKind::Translation,
                     "No comparison operator found in constraint: " + std::string(line));
  const auto [oper, pos] = *op;
  c.comparator = oper.comparator;
  c.first = out_.constraint_tokens.size();
  // The tokens of the left-hand side are appended to one shared vector; first and count record
  // this row's span of it for read_lp.
  OV_TRY(tokenize_lp_into(body.substr(0, pos), out_.constraint_tokens, out_.names, line));
  c.count = out_.constraint_tokens.size() - c.first;
  const std::string_view after = body.substr(pos + oper.text.size());
  // The right-hand side must be a single number, so a variable on the right is refused.
  const auto rhs = util::read_number(util::trim_view(after));
  if (!rhs || std::isnan(*rhs))
    return CoreError(ErrorKind::Translation, "Invalid RHS value '" + std::string(after) +
                                                 "' for constraint '" + std::string(line) + "'");
  c.rhs = *rhs;
  out_.constraints.push_back(std::move(c));
  return {};
}

void set_bounds(LpNameUse& use, LazyBound lower, LazyBound upper) {
  use.lower = lower;
  use.upper = upper;
}

LpNameUse& SectionReader::use_of(std::string_view name) {
  // lp_name_number gives the name's number in out_.names, and uses grows to cover it. The returned
  // reference is valid only until the next growth.
  const std::uint32_t number = lp_name_number(out_.names, name);
  if (number >= out_.uses.size()) out_.uses.resize(number + 1);
  return out_.uses[number];
}

// A bound value: a number, an infinity towards its own side meaning
// unbounded. NaN, text and an infinity towards the other side are refused.
Result<LazyBound> SectionReader::bound_value(std::string_view piece, std::string_view line,
                                             bool lower) {
  const std::string_view value = util::trim_view(piece);
  const auto v = util::read_number(value);
  // (*v > 0) == lower refuses +inf for a lower bound and -inf for an upper bound.
  if (!v || std::isnan(*v) || (std::isinf(*v) && (*v > 0) == lower))
    return CoreError(ErrorKind::Translation,
                     "invalid bound value '" + std::string(value) + "': " + std::string(line));
  if (std::isinf(*v)) return LazyBound::unlimited();
  return LazyBound::of(*v);
}

Status SectionReader::bounds_line(std::string_view line) {
  // "x free", in any case, with exactly two words, frees both sides.
  if (const auto words = words_of(line); words.size() == 2 && upper_case(words[1]) == "FREE") {
    LpNameUse& use = use_of(words[0]);
    use.lower = use.upper = LazyBound::unlimited();
    return {};
  }
  const auto parts_error = [&](std::size_t count, std::string_view expected) {
    return CoreError(ErrorKind::Translation, "invalid bounds with '" + std::to_string(count) +
                                                 "' parts, expected " + std::string(expected) + ": " +
                                                 std::string(line));
  };
  // The forms are tried in this order: "<=" with two or three parts ("x <= 5" or "0 <= x <= 5"),
  // then ">=", then a plain "=" that fixes both sides to the same value. In the last case, inf or
  // -inf fails one of the two checks.
  if (line.find("<=") != std::string_view::npos) {
    const auto pieces = split_dropping_empty(line, "<=");
    if (pieces.size() == 2) {
      OV_ASSIGN(const LazyBound upper, bound_value(pieces[1], line, false));
      use_of(util::trim_view(pieces[0])).upper = upper;
      return {};
    }
    if (pieces.size() == 3) {
      OV_ASSIGN(const LazyBound lower, bound_value(pieces[0], line, true));
      OV_ASSIGN(const LazyBound upper, bound_value(pieces[2], line, false));
      set_bounds(use_of(util::trim_view(pieces[1])), lower, upper);
      return {};
    }
    return parts_error(pieces.size(), "'2' or '3'");
  }
  if (line.find(">=") != std::string_view::npos) {
    const auto pieces = split_dropping_empty(line, ">=");
    if (pieces.size() != 2) return parts_error(pieces.size(), "'2'");
    OV_ASSIGN(const LazyBound lower, bound_value(pieces[1], line, true));
    use_of(util::trim_view(pieces[0])).lower = lower;
    return {};
  }
  if (line.find('=') != std::string_view::npos) {
    const auto pieces = split_dropping_empty(line, "=");
    if (pieces.size() != 2) return parts_error(pieces.size(), "'2'");
    OV_ASSIGN(const LazyBound lower, bound_value(pieces[1], line, true));
    OV_ASSIGN(const LazyBound upper, bound_value(pieces[1], line, false));
    set_bounds(use_of(util::trim_view(pieces[0])), lower, upper);
    return {};
  }
  return CoreError(ErrorKind::Translation, "unexpected bounds entry: " + std::string(line));
}

// Text for error messages. An unbounded side prints as the infinity of its own side.
std::string side_text(const LazyBound& side, bool lower) {
  if (side.kind == LazyBound::Kind::Unbounded) return lower ? "-inf" : "inf";
  return util::number_text(side.value);
}

bool has_fraction(const LazyBound& side) {
  return side.kind == LazyBound::Kind::Value &&
         std::abs(side.value - std::trunc(side.value)) >= 0x1p-52;
}

// The bounds a variable is created with: what was given, else lower 0 and
// upper unbounded.
core::LazyBounds with_defaults(const LpNameUse& use) {
  core::LazyBounds lazy{LazyBound::of(0.0), LazyBound::unlimited()};
  if (use.lower.kind != LazyBound::Kind::NotGiven) lazy.lower = use.lower;
  if (use.upper.kind != LazyBound::Kind::NotGiven) lazy.upper = use.upper;
  return lazy;
}

Result<core::VarRef> create_variable(const core::SharedEnvironment& env, const std::string& name,
                                     const LpNameUse& use) {
  // A binary mark wins over a general one. Bounds of a binary may only restate 0 and 1, and the
  // variable is created without explicit bounds.
  if (use.binary) {
    const LazyBound& lo = use.lower;
    const LazyBound& up = use.upper;
    if (lo.kind != LazyBound::Kind::NotGiven &&
        !(lo.kind == LazyBound::Kind::Value && lo.value == 0.0))
      return CoreError(ErrorKind::Translation, "Invalid lower bound for binary variable '" + name + "'. Is " +
                                                   side_text(lo, true) + ", expected 0");
    if (up.kind != LazyBound::Kind::NotGiven &&
        !(up.kind == LazyBound::Kind::Value && up.value == 1.0))
      return CoreError(ErrorKind::Translation, "Invalid upper bound for binary variable '" + name + "'. Is " +
                                                   side_text(up, false) + ", expected 1");
    return env.add_variable(name, core::Vtype::Binary, std::nullopt);
  }
  if (use.general) {
    // Only given numeric sides are checked, so a general variable with default bounds always
    // passes.
    for (const auto& [side, lower] : {std::pair{use.lower, true}, {use.upper, false}})
      if (has_fraction(side))
        return CoreError(ErrorKind::Translation, "Invalid bound for variable '" + name + "'. Is " +
                                                     side_text(side, lower) + ", expected integer");
    return env.add_variable(name, core::Vtype::Integer, with_defaults(use));
  }
  return env.add_variable(name, core::Vtype::Real, with_defaults(use));
}

}  // namespace

Result<LpSections> parse_lp_sections(std::string_view text) { return SectionReader().read(text); }

bool is_lp_header(std::string_view line) { return !line.empty() && classify(line) != Section::Content; }

Result<core::Model> read_lp(std::string_view text) {
  OV_ASSIGN(LpSections sections, parse_lp_sections(text));
  core::SharedEnvironment env;
  const auto& names = sections.names.values_container();
  std::vector<std::uint32_t> order(names.size());
  // The name numbers are sorted by the names' text, so variables are created in lexicographic name
  // order, independent of where they first appeared in the file.
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  LpVariables variables(sections.names, env);
  for (const std::uint32_t name : order) {
    OV_ASSIGN(const core::VarRef v, create_variable(env, names[name], sections.uses[name]));
    // Maps each name number to the created variable's index, so the tokens parsed below resolve
    // their names through variables.
    variables.set(name, v.index());
  }

  OV_ASSIGN(core::Expression objective, parse_lp_term(sections.objective, variables));
  core::ConstraintCollection constraints;
  constraints.reserve(sections.constraints.size());
  for (LpConstraint& c : sections.constraints) {
    // Each constraint reads only its own span of the shared token vector.
    OV_ASSIGN(core::Expression lhs, parse_lp_term(std::span(sections.constraint_tokens).subspan(c.first, c.count), variables));
    OV_ASSIGN(core::Constraint constraint,
              core::Constraint::new_(std::move(lhs), c.rhs, c.comparator, c.name));
    OV_TRY(constraints.add(std::move(constraint), std::move(c.name)));
  }
  core::Model model = core::Model::new_(std::move(sections.name), sections.sense, env);
  model.objective = std::move(objective);
  model.constraints = std::move(constraints);
  return model;
}

}  // namespace ov::formats
