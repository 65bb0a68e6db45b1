/*
 * Reads MPS text line by line into an MpsData record, which read_mps then hands to
 * build_mps_model. Parser::run trims each line, skips blank lines and lines starting with '*', and
 * sends header lines to header, which sets the current section. All other lines go to data_line,
 * which dispatches on that section. Column and row names are interned as they are met, and COLUMNS
 * coefficients wait as (column, row, value) triples until finish. finish groups the triples by
 * row, takes the first declared N row as the objective and drops rows that ROWS never declared.
 */
#include "formats/mps/mps_reader.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/model.hpp"
#include "formats/reader_errors.hpp"
#include "util/lower_case.hpp"
#include "util/number_reader.hpp"
#include "util/plain_text.hpp"
#include "util/utf8.hpp"

namespace ov::formats {

namespace {

// Used to refuse a lower bound of +inf and an upper bound of -inf, and to turn infinite bound
// values into unlimited sides.
constexpr double kInf = std::numeric_limits<double>::infinity();

CoreError translation(std::string_view head, std::string_view tail = {}) {
  std::string text;
  text.reserve(head.size() + tail.size());
  text.append(head);
  text.append(tail);
  return CoreError(ErrorKind::Translation, std::move(text));
}

// whitespace_at gives the byte length of the blank at i, which may be more than one byte. The
// result is never past s.size().
std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const std::size_t n = util::whitespace_at(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

// The first fields of a trimmed line; `count` stops at kMax, which is all a
// data line ever reads ("5 or more" is one case).
struct Fields {
  // Five fields cover a name plus two (name, value) pairs, the widest data line read.
  static constexpr std::size_t kMax = 5;
  std::array<std::string_view, kMax> field;
  std::size_t count = 0;
  std::string_view operator[](std::size_t i) const { return field[i]; }
};

// Fields are runs of non-blank bytes. Anything after the fifth field is never read, so a sixth
// field on a COLUMNS line is ignored.
Fields split_fields(std::string_view line) {
  Fields out;
  std::size_t i = 0;
  while (i < line.size() && out.count < Fields::kMax) {
    const std::size_t start = i;
    while (i < line.size() && util::whitespace_at(line, i) == 0) ++i;
    out.field[out.count++] = line.substr(start, i - start);
    i = skip_space(line, i);
  }
  return out;
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The full upper-case form; ASCII text (nearly every line) without ICU.
std::string upper_case(std::string_view s) {
  // The ASCII path shifts only 'a' to 'z' by 32 and leaves every other byte as it is.
  if (!is_ascii(s)) return util::full_upper_case(s);
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

enum class Section : std::uint8_t {
  None, Name, ObjSense, Rows, Columns, Rhs, Bounds, QuadObj, QcMatrix, EndData
};

// Keyword::Unsupported stands for every word of kUnsupported.
enum class Keyword : std::uint8_t {
  None, Rhs, Name, Rows, Bounds, EndData, Columns, QuadObj, ObjSense, QcMatrix, Unsupported
};

struct KeywordEntry {
  std::string_view word;
  Keyword keyword;
  // With alone set, "RHS" begins a section only on a line of its own. An indented or longer line
  // starting with it is read as data, such as an RHS line whose set name is RHS.
  bool alone;  // a header only as the whole line; else as the first field of an unindented line
};

// NAME, OBJSENSE and QCMATRIX carry a value on the header line itself, so they count when they are
// the first field of an unindented line. BOUND is read like BOUNDS.
constexpr KeywordEntry kKeywords[] = {
    {"RHS", Keyword::Rhs, true},           {"NAME", Keyword::Name, false},
    {"ROWS", Keyword::Rows, true},         {"BOUND", Keyword::Bounds, true},
    {"BOUNDS", Keyword::Bounds, true},     {"ENDATA", Keyword::EndData, true},
    {"COLUMNS", Keyword::Columns, true},   {"QUADOBJ", Keyword::QuadObj, true},
    {"OBJSENSE", Keyword::ObjSense, false}, {"QCMATRIX", Keyword::QcMatrix, false},
};

// Sections of the format this reader does not read: refused, never taken
// for data of the section before them.
constexpr std::string_view kUnsupported[] = {
    "RANGES",  "SOS",    "QSECTION", "QMATRIX", "CSECTION", "INDICATORS",  "LAZYCONS", "USERCUTS",
    "GENCONS", "PWLOBJ", "PWLNAM",   "PWLCON",  "OBJNAME",  "DELAYEDROWS", "MODELCUTS", "BRANCH",
};

// What header a line is: `first` is its first field, `alone` whether the
// line is that field alone.
Keyword header_of(std::string_view first, bool alone, bool unindented) {
  // No keyword or unsupported word is longer than 11 bytes ("DELAYEDROWS"), so a longer ASCII
  // field cannot match and skips the upper-casing.
  if (first.size() > 16 && is_ascii(first)) return Keyword::None;
  const std::string word = upper_case(first);
  for (const KeywordEntry& k : kKeywords)
    if (word == k.word && (k.alone ? alone : unindented)) return k.keyword;
  // An unsupported word counts only alone or unindented, so an indented data line whose first name
  // is, say, "SOS" stays data.
  if (alone || unindented)
    for (std::string_view u : kUnsupported)
      if (word == u) return Keyword::Unsupported;
  return Keyword::None;
}

// A number that may be infinite (right-hand sides, bound values); NaN is none.
std::optional<double> value_number(std::string_view field) {
  // Accepts +inf and -inf. NaN and unreadable text give nullopt, which the callers report as an
  // invalid value.
  const std::optional<double> v = util::read_number(field);
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

// A coefficient: finite only.
std::optional<double> coefficient_number(std::string_view field) {
  const std::optional<double> v = util::read_number(field);
  // Refuses NaN and both infinities.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// One entry exists for each name met as a row anywhere: in ROWS, COLUMNS, RHS or a QCMATRIX
// header. A later RHS value for the same row replaces the earlier one.
struct RowState {
  std::optional<MpsRowType> type;  // set by ROWS; rows never declared are dropped
  double rhs = 0.0;
  std::vector<MpsQuadEntry> quadratic;
};

// Kept in file order until finish groups the coefficients by row.
struct Coefficient {
  std::uint32_t column;
  std::uint32_t row;
  double value;
};

enum class BoundType : std::uint8_t { LO, UP, FX, FR, MI, PL, BV, LI, UI };

struct BoundTypeEntry {
  std::string_view word;
  BoundType type;
  // FR, MI, PL and BV read no fourth field, so a value written there is ignored.
  bool needs_value;
};

constexpr BoundTypeEntry kBoundTypes[] = {
    {"LO", BoundType::LO, true},  {"UP", BoundType::UP, true},  {"FX", BoundType::FX, true},
    {"FR", BoundType::FR, false}, {"MI", BoundType::MI, false}, {"PL", BoundType::PL, false},
    {"BV", BoundType::BV, false}, {"LI", BoundType::LI, true},  {"UI", BoundType::UI, true},
};

class Parser {
 public:
  Result<MpsData> run(std::string_view text);

 private:
  Status header(Keyword keyword, std::string_view line, const Fields& f);
  Status data_line(std::string_view line);
  Status rows_line(std::string_view line, const Fields& f);
  Status columns_line(std::string_view line, const Fields& f);
  Status rhs_line(std::string_view line, const Fields& f);
  Status bounds_line(std::string_view line, const Fields& f);
  Status quadratic_line(std::string_view line, const Fields& f, std::vector<MpsQuadEntry>& out,
                        bool halve_diagonal);
  Result<MpsData> finish();

  std::uint32_t column_id(std::string_view name);
  std::uint32_t row_id(std::string_view name);

  MpsData data_;
  // The section of the last header line, and it decides how each data line is read.
  Section section_ = Section::None;
  util::IndexMap<std::string, RowState> rows_;
  // A row enters this list on its first ROWS line only, so a repeated declaration keeps the row's
  // first position.
  std::vector<std::uint32_t> declared_rows_;  // ROWS order
  std::vector<Coefficient> coefficients_;
  bool integer_marker_ = false;
  // Set only when the OBJSENSE header line itself names the sense. Once it is set, data lines of
  // that section are skipped.
  bool sense_given_ = false;
  // The row that the latest QCMATRIX header named; its entries go to that row.
  std::optional<std::uint32_t> qc_row_;
  // Stops run at the first data line met in the ENDATA section.
  bool ended_ = false;
  // Consecutive COLUMNS lines nearly always name the same column.
  std::string last_column_;
  std::uint32_t last_column_id_ = 0;
  bool has_last_column_ = false;
};

std::uint32_t Parser::column_id(std::string_view name) {
  // Ids are positions in data_.columns and names are only added, so a cached id stays correct.
  if (has_last_column_ && name == last_column_) return last_column_id_;
  auto& columns = data_.columns;
  auto it = columns.find(name);
  std::uint32_t id;
  if (it != columns.end()) {
    // A known name's id is its position in the map, and a new name gets the next position, size()
    // before emplace.
    id = static_cast<std::uint32_t>(it - columns.begin());
  } else {
    id = static_cast<std::uint32_t>(columns.size());
    columns.emplace(std::string(name), MpsColumn{});
  }
  last_column_.assign(name);
  last_column_id_ = id;
  has_last_column_ = true;
  return id;
}

std::uint32_t Parser::row_id(std::string_view name) {
  auto it = rows_.find(name);
  // Same interning as column_id, without the one-name cache.
  if (it != rows_.end()) return static_cast<std::uint32_t>(it - rows_.begin());
  rows_.emplace(std::string(name), RowState{});
  return static_cast<std::uint32_t>(rows_.size() - 1);
}

Result<MpsData> Parser::run(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && !ended_) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // A last line without '\n' is still read, because end falls back to text.size().
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    const std::string_view line = util::trim_view(raw);
    // Only a '*' at the first non-blank byte makes a comment line.
    if (line.empty() || line.front() == '*') continue;
    // trim_view returns a view into raw, so an unchanged start pointer means nothing was trimmed
    // in front. "ROWS" at column 0 is unindented, and " ROWS" is not.
    const bool unindented = line.data() == raw.data();

    std::size_t first_end = 0;
    while (first_end < line.size() && util::whitespace_at(line, first_end) == 0) ++first_end;
    const std::string_view first = line.substr(0, first_end);
    // alone holds when the first field runs to the end of the trimmed line, as in "ROWS" but not
    // "ROWS x".
    const Keyword keyword = header_of(first, first_end == line.size(), unindented);
    if (keyword != Keyword::None) {
      OV_TRY(header(keyword, line, split_fields(line)));
    } else {
      OV_TRY(data_line(line));
    }
  }
  return finish();
}

Status Parser::header(Keyword keyword, std::string_view line, const Fields& f) {
  switch (keyword) {
    case Keyword::None: break;
    case Keyword::Rhs: section_ = Section::Rhs; break;
    case Keyword::Rows: section_ = Section::Rows; break;
    case Keyword::Bounds: section_ = Section::Bounds; break;
    case Keyword::EndData: section_ = Section::EndData; break;
    case Keyword::Columns: section_ = Section::Columns; break;
    case Keyword::QuadObj: section_ = Section::QuadObj; break;
    case Keyword::Name: {
      section_ = Section::Name;
      // The rest of the line, so that a name with blanks reads back whole.
      const std::string_view rest = line.substr(skip_space(line, f[0].size()));
      if (!rest.empty()) data_.name = std::string(rest);
      break;
    }
    case Keyword::ObjSense:
      section_ = Section::ObjSense;
      if (f.count >= 2) {
        // Matched without upper-casing. A lowercase "max" here sets nothing, and a later data line
        // of the section decides the sense.
        if (f[1] == "MAX" || f[1] == "MAXIMIZE") {
          data_.sense = core::Sense::Max;
          sense_given_ = true;
        } else if (f[1] == "MIN" || f[1] == "MINIMIZE") {
          data_.sense = core::Sense::Min;
          sense_given_ = true;
        }
      }
      break;
    case Keyword::QcMatrix:
      section_ = Section::QcMatrix;
      // The row is interned here, even before ROWS names it. If ROWS never declares it, finish
      // drops it with its entries.
      if (f.count < 2) return translation("QCMATRIX section requires constraint name");
      qc_row_ = row_id(f[1]);
      break;
    case Keyword::Unsupported:
      // Inside RHS the word is reported as a bad RHS line rather than as an unsupported section.
      if (section_ == Section::Rhs) return translation("Invalid RHS line: ", line);
      return translation("Unsupported section: ", f[0]);
  }
  return {};
}

Status Parser::data_line(std::string_view line) {
  switch (section_) {
    case Section::None: return content_before_first_section(line);
    // Lines after a NAME header are skipped.
    case Section::Name: return {};
    case Section::ObjSense: {
      if (sense_given_) return {};
      // A data line is upper-cased as a whole, so "maximize" and "Max" both give Max. Any other
      // text is refused.
      const std::string word = upper_case(line);
      if (word == "MAX" || word == "MAXIMIZE") {
        data_.sense = core::Sense::Max;
      } else if (word == "MIN" || word == "MINIMIZE") {
        data_.sense = core::Sense::Min;
      } else {
        return translation("Unexpected sense: ", line);
      }
      return {};
    }
    case Section::Rows: return rows_line(line, split_fields(line));
    case Section::Columns: return columns_line(line, split_fields(line));
    case Section::Rhs: return rhs_line(line, split_fields(line));
    case Section::Bounds: return bounds_line(line, split_fields(line));
    case Section::QuadObj:
      return quadratic_line(line, split_fields(line), data_.objective_quadratic, true);
    case Section::QcMatrix: {
      if (!qc_row_) return translation("QCMATRIX data without constraint name");
      // Only column names are interned below, so the row's list stays put.
      return quadratic_line(line, split_fields(line), rows_.value_at_position(*qc_row_).quadratic,
                            false);
    }
    case Section::EndData: ended_ = true; return {};
  }
  return {};
}

Status Parser::rows_line(std::string_view line, const Fields& f) {
  if (f.count < 2) return translation("Invalid ROWS line: ", line);
  MpsRowType type;
  // Only the first byte of the type field decides, so "LE" reads as L. The error quotes the first
  // UTF-8 character of an unknown type.
  switch (f[0][0]) {
    case 'N': case 'n': type = MpsRowType::N; break;
    case 'L': case 'l': type = MpsRowType::L; break;
    case 'G': case 'g': type = MpsRowType::G; break;
    case 'E': case 'e': type = MpsRowType::E; break;
    default: {
      const util::Utf8Step step = util::decode_utf8(f[0], 0);
      std::string text = "Invalid row type '";
      text.append(f[0].substr(0, step.length));
      text += '\'';
      return translation(text);
    }
  }
  const std::uint32_t id = row_id(f[1]);
  RowState& row = rows_.value_at_position(id);
  if (!row.type) declared_rows_.push_back(id);
  // A repeated ROWS line keeps the row's place but takes the last type.
  row.type = type;
  return {};
}

Status Parser::columns_line(std::string_view line, const Fields& f) {
  if (f.count < 3) return translation("Invalid COLUMNS line: ", line);
  // A marker line has "MARKER" anywhere in its second field. A third field holding neither INTORG
  // nor INTEND is ignored.
  if (contains(f[1], "MARKER")) {
    if (contains(f[2], "INTORG")) {
      integer_marker_ = true;
    } else if (contains(f[2], "INTEND")) {
      integer_marker_ = false;
    }
    return {};
  }
  const std::uint32_t column = column_id(f[0]);
  MpsColumn& c = data_.columns.value_at_position(column);
  c.in_columns = true;
  // The marker only sets the flag, so a column once marked integer stays integer.
  if (integer_marker_) c.integer = true;
  // Pairs start at field 1: "x c1 2 c2 3" adds (x, c1, 2) and (x, c2, 3). A trailing name without
  // a value is skipped by k + 1 < f.count.
  for (std::size_t k = 1; k + 1 < f.count; k += 2) {
    const std::optional<double> v = coefficient_number(f[k + 1]);
    if (!v) return translation("Invalid coefficient: ", f[k + 1]);
    coefficients_.push_back({column, row_id(f[k]), *v});
  }
  return {};
}

Status Parser::rhs_line(std::string_view line, const Fields& f) {
  if (f.count < 3) return translation("Invalid RHS line: ", line);
  // Field 0, the RHS set name, is not used. For each (row, value) pair the latest value wins.
  for (std::size_t k = 1; k + 1 < f.count; k += 2) {
    const std::optional<double> v = value_number(f[k + 1]);
    if (!v) return translation("Invalid RHS value: ", f[k + 1]);
    rows_.value_at_position(row_id(f[k])).rhs = *v;
  }
  return {};
}

Status Parser::bounds_line(std::string_view line, const Fields& f) {
  if (f.count < 3) return translation("Invalid BOUNDS line: ", line);
  // Field 1, the bound set name, is not used. The column is named by field 2, and a column first
  // seen here is interned without becoming a variable.
  const std::string word = upper_case(f[0]);
  const BoundTypeEntry* type = nullptr;
  for (const BoundTypeEntry& t : kBoundTypes)
    if (word == t.word) type = &t;
  if (!type) return translation("Invalid bound type: ", f[0]);

  MpsColumn& column = data_.columns.value_at_position(column_id(f[2]));
  // The first BOUNDS line of a column starts it from [0, unbounded).
  if (!column.bounds) column.bounds = MpsBounds{};
  double v = 0.0;
  if (type->needs_value) {
    if (f.count < 4) {
      std::string text = "Missing value for ";
      text.append(type->word);
      text += " bound: ";
      return translation(text, line);
    }
    const std::optional<double> read = value_number(f[3]);
    const bool sets_lower = type->type == BoundType::LO || type->type == BoundType::FX ||
                            type->type == BoundType::LI;
    const bool sets_upper = type->type == BoundType::UP || type->type == BoundType::FX ||
                            type->type == BoundType::UI;
    // FX sets both sides, so it refuses either infinity. LO and LI refuse +inf, and UP and UI
    // refuse -inf.
    if (!read || (sets_lower && *read == kInf) || (sets_upper && *read == -kInf))
      return translation("Invalid bound value: ", f[3]);
    v = *read;
  }
  // Only one of these is used by each type: "LO x -inf" gives an unlimited lower side, and "UP x
  // inf" an unlimited upper side.
  const core::Bound lower = v == -kInf ? core::Bound::unlimited() : core::Bound::of(v);
  const core::Bound upper = v == kInf ? core::Bound::unlimited() : core::Bound::of(v);
  MpsBounds& b = *column.bounds;
  switch (type->type) {
    case BoundType::LO: b.lower = lower; break;
    case BoundType::UP: b.upper = upper; break;
    case BoundType::FX: b.lower = lower; b.upper = upper; break;
    case BoundType::FR: b.lower = b.upper = core::Bound::unlimited(); break;
    case BoundType::MI: b.lower = core::Bound::unlimited(); break;
    case BoundType::PL: b.upper = core::Bound::unlimited(); break;
    case BoundType::BV:
      b.lower = core::Bound::of(0.0);
      b.upper = core::Bound::of(1.0);
      column.binary = true;
      break;
    case BoundType::LI: b.lower = lower; column.integer = true; break;
    case BoundType::UI: b.upper = upper; column.integer = true; break;
  }
  return {};
}

Status Parser::quadratic_line(std::string_view line, const Fields& f,
                              std::vector<MpsQuadEntry>& out, bool halve_diagonal) {
  // A fourth field is ignored.
  if (f.count < 3) return translation("Invalid quadratic line (expected 3 parts): ", line);
  const std::optional<double> v = coefficient_number(f[2]);
  if (!v) return translation("Invalid quadratic coefficient: ", f[2]);
  // Only QUADOBJ halves an entry whose two names match as text: "x x 4" stores 2. Off-diagonal
  // entries keep their value.
  const double c = halve_diagonal && f[0] == f[1] ? *v * 0.5 : *v;
  const std::uint32_t first = column_id(f[0]);
  const std::uint32_t second = column_id(f[1]);
  out.push_back({first, second, c});
  return {};
}

Result<MpsData> Parser::finish() {
  for (auto it = data_.columns.begin(); it != data_.columns.end(); ++it) {
    MpsColumn& c = it.value();
    // An integer column that no BOUNDS line named gets [0, 1], which build_mps_model then turns
    // into a binary variable.
    if (c.integer && !c.bounds) c.bounds = MpsBounds{core::Bound::of(0.0), core::Bound::of(1.0)};
  }

  std::optional<std::uint32_t> objective;
  // The first N row in ROWS order is the objective. Any other N row is skipped below with its
  // coefficients.
  for (std::uint32_t id : declared_rows_) {
    if (*rows_.at_position(id).second.type == MpsRowType::N) {
      objective = id;
      break;
    }
  }
  if (!objective) return translation("No objective row found in MPS file");

  // The coefficients by row, in file order, each (column, row) pair once with
  // its last value.
  const std::size_t num_rows = rows_.size();
  // A counting sort by row. start[r + 1] first counts row r's coefficients and then becomes a
  // running sum, so row r occupies by_row[start[r], start[r + 1]). With counts 2, 0, 3, start is
  // 0, 2, 2, 5.
  std::vector<std::uint32_t> start(num_rows + 1, 0);
  for (const Coefficient& c : coefficients_) ++start[c.row + 1];
  for (std::size_t r = 0; r < num_rows; ++r) start[r + 1] += start[r];
  std::vector<MpsTerm> by_row(coefficients_.size());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const Coefficient& c : coefficients_) by_row[fill[c.row]++] = {c.column, c.value};
  }
  // The triples are not needed after the copy, so their memory is released.
  coefficients_ = {};
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> last_row(data_.columns.size(), kNone);
  std::vector<std::uint32_t> slot(data_.columns.size(), 0);
  // last_row and slot merge repeats within one row. The later value overwrites the earlier but
  // keeps its position: x 2, y 1, x 5 gives [x 5, y 1]. The arrays are shared across calls, which
  // works because each row id is passed at most once.
  auto terms_of = [&](std::uint32_t r) {
    std::vector<MpsTerm> terms;
    terms.reserve(start[r + 1] - start[r]);
    for (std::uint32_t k = start[r]; k < start[r + 1]; ++k) {
      const MpsTerm& t = by_row[k];
      if (last_row[t.column] == r) {
        terms[slot[t.column]].coefficient = t.coefficient;
      } else {
        last_row[t.column] = r;
        slot[t.column] = static_cast<std::uint32_t>(terms.size());
        terms.push_back(t);
      }
    }
    return terms;
  };

  data_.rows.reserve(declared_rows_.size());
  for (std::uint32_t id : declared_rows_) {
    RowState& state = rows_.value_at_position(id);
    // N rows never become constraints, so MpsData::rows holds only L, G and E rows.
    if (*state.type == MpsRowType::N) {
      if (id == *objective) {
        data_.objective = terms_of(id);
        data_.objective_rhs = state.rhs;
      }
      continue;
    }
    MpsRow out;
    out.name = rows_.at_position(id).first;
    out.type = *state.type;
    out.rhs = state.rhs;
    out.coefficients = terms_of(id);
    out.quadratic = std::move(state.quadratic);
    data_.rows.push_back(std::move(out));
  }
  return std::move(data_);
}

}  // namespace

Result<MpsData> parse_mps(std::string_view text) {
  // A byte-order mark would hide the first header.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Parser parser;
  return parser.run(text);
}

Result<core::Model> read_mps(std::string_view text) {
  OV_ASSIGN(MpsData data, parse_mps(text));
  return build_mps_model(std::move(data));
}

}  // namespace ov::formats
