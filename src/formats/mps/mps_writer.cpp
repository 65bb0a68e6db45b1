/*
 * Writes a model as free-format MPS text of the kind the reader in mps_reader.hpp reads, or
 * returns the first refusal as a Translation error. write_mps checks the model's environment, then
 * Writer::run writes the header and ROWS from the constraints alone. It then reads the environment
 * once and does the rest inside that read. body() first files every term into tables of linear
 * column entries and quadratic entries, then writes COLUMNS in name order with integer markers,
 * RHS, BOUNDS, QUADOBJ, QCMATRIX and ENDATA. All of it is appended to one string, which is moved
 * out at the end. Only variables that occur in some term are written.
 */
#include "formats/mps/mps_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/expression_items.hpp"
#include "core/index_positions.hpp"
#include "core/model.hpp"
#include "core/name_order.hpp"
#include "core/tolerance.hpp"
#include "formats/writer_errors.hpp"
#include "util/float_text.hpp"
#include "util/plain_text.hpp"

namespace ov::formats {

// Each value becomes one field that a reader can split at white space. NaN and the infinities get
// words and fractions get shortest digits. Whole values below 2^53 end in ".0", so 3 is written
// "3.0".
void append_mps_number(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
  } else if (std::isinf(x)) {
    out += x > 0 ? "inf" : "-inf";
  } else if (x != std::trunc(x)) {
    util::append_positional(out, util::shortest_digits(x), 0);
  } else if (std::fabs(x) < 0x1p53) {
    // Whole and exact as a 64-bit integer: the common case, without the
    // general fixed-notation path.
    if (std::signbit(x)) out += '-';
    char buf[24];
    // Below 2^53 in magnitude, every whole double converts to int64 exactly. The magnitude is
    // converted and the sign is written apart, so -0.0 comes out as "-0.0". The buffer holds the
    // at most 16 digits of 2^53 - 1.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(std::fabs(x)));
    out.append(buf, r.ptr);
    out += ".0";
  } else {
    util::append_fixed_precision(out, x, 1);
  }
}

std::string format_mps_number(double x) {
  std::string out;
  append_mps_number(out, x);
  return out;
}

namespace {

using core::Vtype;

// Wraps a name in single quotes for error texts, so an empty name or one with edge blanks stays
// visible.
std::string quoted(std::string_view s) {
  std::string out = "'";
  out.append(s);
  out += '\'';
  return out;
}

// One coefficient of a column: the row is 0 for the objective, k + 1 for
// constraint k.
struct ColumnEntry {
  std::uint32_t variable;
  std::uint32_t row;
  double coefficient;
};

// A term c * first * second as collected from the model; first == second is a square.
struct QuadEntry {
  std::uint32_t first;  // the smaller index
  std::uint32_t second;
  double coefficient;
};

// The QUADOBJ value of an objective term c * first * second: Q of 1/2 x'Qx
// holds a square twice.
double quadobj_value(std::uint32_t first, std::uint32_t second, double c) {
  // Example: 3 x^2 gives 6.0, since 1/2 * 6 x^2 is 3 x^2, while 3 x y stays 3.0 as an entry of one
  // triangle.
  return first == second ? 2.0 * c : c;
}

class Writer {
 public:
  explicit Writer(const core::Model& model) : model_(model) {}

  Result<std::string> run() {
    // ROWS is written before the environment is read because row names depend on the constraints
    // alone; a refused name ends the run before the read starts.
    OV_TRY(rows());
    return model_.environment_id.read(
        [&](const core::Environment& env) -> Result<std::string> { return body(env); });
  }

 private:
  Status rows() {
    // A line break would end the NAME line and turn the rest of the name into a data line.
    if (model_.name.find_first_of("\r\n") != std::string::npos)
      return CoreError(ErrorKind::Translation, "MPS files cannot contain a model name with a line break");
    const auto& constraints = model_.constraints;
    row_names_.reserve(constraints.size());
    std::size_t position = 0;
    for (const auto& [name, c] : constraints) {
      // An unnamed constraint gets "C" plus its position among all constraints, named or not, so
      // the constraint at position 2 is C2.
      if (name.empty()) {
        // Appended, not "C" + to_string: that trips a false -Wrestrict.
        std::string generated = "C";
        util::append_decimal(generated, static_cast<std::uint64_t>(position));
        generated_.push_back(std::move(generated));
      } else if (auto refused = white_space_in_constraint_name("MPS", name)) {
        return std::move(*refused);
      } else if (name.find("MARKER") != std::string::npos) {
        return CoreError(ErrorKind::Translation,
                         "MPS files cannot contain constraint names with MARKER: " + quoted(name));
      }
      ++position;
    }
    // Views are taken only after the first loop has stopped growing generated_. A push_back may
    // move the strings, and a view into a short string moved that way would dangle.
    std::size_t next_generated = 0;
    for (const auto& [name, c] : constraints)
      row_names_.push_back(name.empty() ? std::string_view(generated_[next_generated++])
                                        : std::string_view(name));
    objective_row_ = "OBJ";
    // The objective row takes OBJ, or OBJ1, OBJ2 and so on until no constraint has that name: with
    // constraints OBJ and OBJ1 it is OBJ2. resize(3) cuts the previous suffix back to OBJ.
    for (std::uint64_t k = 1; constraints.find(objective_row_) != nullptr; ++k) {
      objective_row_.resize(3);
      util::append_decimal(objective_row_, k);
    }

    out_.reserve(64 + 32 * constraints.size());
    out_ += "NAME          ";
    out_ += model_.name;
    out_ += "\nOBJSENSE\n";
    out_ += model_.sense == core::Sense::Max ? " MAX\n" : " MIN\n";
    out_ += "ROWS\n N  ";
    out_ += objective_row_;
    out_ += '\n';
    std::size_t k = 0;
    // One ROWS line per constraint in model order; any comparator other than Eq and Le is written
    // as G.
    for (const auto& [name, c] : constraints) {
      out_ += ' ';
      out_ += c.comparator == core::Comparator::Eq ? 'E'
              : c.comparator == core::Comparator::Le ? 'L'
                                                     : 'G';
      out_ += "  ";
      out_ += row_names_[k++];
      out_ += '\n';
    }
    out_ += "COLUMNS\n";
    return {};
  }

  // Row numbers follow ColumnEntry: 0 is the objective row and k + 1 is constraint k.
  std::string_view row_name(std::uint32_t row) const {
    return row == 0 ? std::string_view(objective_row_) : row_names_[row - 1];
  }

  // All terms are collected before anything after COLUMNS is written, because columns() needs
  // every entry to count entries per variable and to find variables that occur only in quadratic
  // terms.
  Result<std::string> body(const core::Environment& env) {
    env_ = &env;
    OV_TRY(check_vtypes());
    OV_TRY(collect(model_.objective, 0));
    std::uint32_t row = 1;
    for (const auto& [name, c] : model_.constraints) {
      // row_quad_start_[k] is where constraint k's entries begin in row_quad_. The push after the
      // loop closes the last range, so constraint k owns [start[k], start[k + 1]).
      row_quad_start_.push_back(static_cast<std::uint32_t>(row_quad_.size()));
      OV_TRY(collect(c.lhs, row++));
    }
    row_quad_start_.push_back(static_cast<std::uint32_t>(row_quad_.size()));
    columns();
    OV_TRY(rhs());
    OV_TRY(bounds());
    quadratic();
    out_ += "ENDATA";
    return std::move(out_);
  }

  const std::string& name_of(std::uint32_t v) const { return env_->find(v)->name; }

  Status check_vtypes() {
    // Every variable of the environment is checked here, whether or not a term uses it.
    for (const auto& [idx, var] : env_->variables()) {
      if (var.vtype == Vtype::InvertedBinary || var.vtype == Vtype::Spin) {
        std::string text = "MPS files cannot contain variables of type ";
        text.append(core::vtype_name(var.vtype));
        return CoreError(ErrorKind::Translation, std::move(text));
      }
    }
    return {};
  }

  static constexpr std::uint8_t kUsed = 1;       // met on the walk (bounds)
  static constexpr std::uint8_t kQuadratic = 2;  // in a quadratic term

  // The terms of one expression into the column and quadratic tables.
  Status collect(const core::Expression& e, std::uint32_t row) {
    const bool objective = row == 0;
    for (const core::TermView t : core::ExpressionTerms(e)) {
      // A constraint's constant is left to rhs(), which moves it to the right-hand side. Only the
      // objective constant, which is written as an RHS value, is checked here.
      if (t.indices.empty()) {
        if (objective && !std::isfinite(t.coefficient)) {
          std::string text = "MPS files cannot contain a non-finite objective constant: ";
          append_mps_number(text, t.coefficient);
          return CoreError(ErrorKind::Translation, std::move(text));
        }
        continue;
      }
      if (t.indices.size() > 2)
        return CoreError(ErrorKind::Translation,
                         objective ? "MPS files cannot contain higher-order objective terms"
                                   : "MPS files cannot contain higher-order constraint terms");
      if (!std::isfinite(t.coefficient)) {
        std::string text = "MPS files cannot contain non-finite coefficients: ";
        append_mps_number(text, t.coefficient);
        text += " in row ";
        text.append(row_name(row));
        return CoreError(ErrorKind::Translation, std::move(text));
      }
      // Above DBL_MAX / 2 a doubled square is inf, which no reader takes.
      if (objective && t.indices.size() == 2 &&
          !std::isfinite(quadobj_value(t.indices[0], t.indices[1], t.coefficient))) {
        std::string text = "MPS files cannot contain coefficients too large to be written doubled in row ";
        text.append(row_name(row));
        return CoreError(ErrorKind::Translation, std::move(text));
      }
      // The variable checks run before the term is filed, so a term on a missing or refused
      // variable adds nothing to the tables.
      for (std::uint32_t v : t.indices) {
        if (env_->find(v) == nullptr) return core::variable_not_existing(v);
        // insert reports true only the first time a variable is met. state_ grows in step with
        // used_, so state_[p] belongs to used position p.
        if (used_.insert(v).second) {
          // Only used variables are written. The reader splits fields at white
          // space and adds its variables under the name rules, which a decoded
          // environment may not have met.
          if (!core::validate_variable_name(name_of(v)).ok())
            return CoreError(ErrorKind::Translation,
                             "MPS files cannot contain the variable name " + debug_quote(name_of(v)));
          state_.push_back(kUsed);
        }
      }
      if (t.indices.size() == 1) {
        linear_.push_back({t.indices[0], row, t.coefficient});
      } else {
        // Both factors are flagged, even when they are the same variable of a square, so that
        // columns() can find variables that occur only in quadratic terms.
        state_[used_.find(t.indices[0])] |= kQuadratic;
        state_[used_.find(t.indices[1])] |= kQuadratic;
        (objective ? objective_quad_ : row_quad_)
            .push_back({t.indices[0], t.indices[1], t.coefficient});
      }
    }
    return {};
  }

  // The pieces, then two blanks and the number when there is one, then a
  // line feed.
  void line(std::initializer_list<std::string_view> pieces,
            std::optional<double> value = std::nullopt) {
    for (std::string_view p : pieces) out_ += p;
    if (value) {
      out_ += "  ";
      append_mps_number(out_, *value);
    }
    out_ += '\n';
  }

  void entry_line(std::string_view column, std::string_view row, double c) {
    line({"    ", column, "  ", row}, c);
  }

  void columns() {
    // A variable in quadratic terms only gets a zero entry on the objective
    // row: the reader creates variables from column entries alone.
    // Counts and starts by position among the used variables.
    std::vector<std::uint32_t> count(used_.size(), 0);
    // count[p] is the number of column entries of used position p.
    for (const ColumnEntry& e : linear_) ++count[used_.find(e.variable)];
    for (std::uint32_t p = 0; p < used_.size(); ++p) {
      if ((state_[p] & kQuadratic) && count[p] == 0) {
        // This zero entry is added before sorted takes pointers into linear_, since a push_back
        // may reallocate the table.
        linear_.push_back({used_.indices()[p], 0, 0.0});
        count[p] = 1;
      }
    }
    // Names are unique in an environment: the name order is total.
    struct Column {
      std::uint64_t head;
      std::string_view name;
      std::uint32_t position;  // among the used variables
    };
    std::vector<Column> order;
    order.reserve(used_.size());
    for (std::uint32_t p = 0; p < used_.size(); ++p) {
      if (count[p] == 0) continue;
      const std::string_view name = name_of(used_.indices()[p]);
      order.push_back({core::name_head(name), name, p});
    }
    // COLUMNS lists the variables in name order; the head is carried along for sort_by_name.
    core::sort_by_name(order, [](const Column& c) { return c.name; });

    // Entries grouped by column in name order, each group in table order.
    std::vector<std::uint32_t> start(used_.size(), 0);
    // Counting sort: each column's first slot follows the slots of all columns before it in name
    // order. Example: b at position 0 with 2 entries and a at position 1 with 1 entry give
    // start[1] = 0 and start[0] = 1.
    std::uint32_t next = 0;
    for (const Column& c : order) {
      start[c.position] = next;
      next += count[c.position];
    }
    std::vector<const ColumnEntry*> sorted(linear_.size());
    // Entries are placed in linear_ order, so within each column the objective entry comes first,
    // then constraints in order. The zero entries come last.
    for (const ColumnEntry& e : linear_) sorted[start[used_.find(e.variable)]++] = &e;

    reserve_rest(order.size());
    bool in_markers = false;
    std::size_t k = 0;
    for (const auto& [head, name, p] : order) {
      // Only Integer columns go between markers; Binary columns are written as BV in BOUNDS. Each
      // run of integer columns in name order is wrapped, so int a, real b, int c give INTORG a
      // INTEND b INTORG c INTEND.
      const bool is_integer = env_->find(used_.indices()[p])->vtype == Vtype::Integer;
      if (is_integer && !in_markers) {
        out_ += "    MARK0000  'MARKER'                 'INTORG'\n";
        in_markers = true;
      } else if (!is_integer && in_markers) {
        out_ += "    MARK0000  'MARKER'                 'INTEND'\n";
        in_markers = false;
      }
      // k runs through sorted across the groups without resetting, because sorted is laid out in
      // the same name order as order.
      for (std::uint32_t n = 0; n < count[p]; ++n, ++k)
        entry_line(name, row_name(sorted[k]->row), sorted[k]->coefficient);
    }
    if (in_markers) out_ += "    MARK0000  'MARKER'                 'INTEND'\n";
  }

  // Room for everything still to come, so that the text grows once: every
  // line is counted with its names and the longest number (24 characters).
  void reserve_rest(std::size_t columns) {
    constexpr std::size_t kNumber = 24;
    // The 256 bytes cover section headers and the objective's RHS line; 2 * 48 covers up to two
    // marker lines per column.
    std::size_t bytes = 256 + 2 * 48 * columns;  // markers
    for (const ColumnEntry& e : linear_)
      bytes += 9 + name_of(e.variable).size() + row_name(e.row).size() + kNumber;
    for (std::string_view row : row_names_) bytes += 17 + row.size() + kNumber;
    // Each variable has at most two bound lines, such as MI and UP or LI and UI.
    for (std::uint32_t v : used_.indices()) bytes += 2 * (17 + name_of(v).size() + kNumber);
    for (const auto* list : {&objective_quad_, &row_quad_})
      for (const QuadEntry& q : *list)
        bytes += 2 * (9 + name_of(q.first).size() + name_of(q.second).size() + kNumber);
    // This counts one QCMATRIX header line per row.
    for (std::string_view row : row_names_) bytes += 12 + row.size();
    out_.reserve(out_.size() + bytes);
  }

  void rhs_line(std::string_view row, double value) { line({"    RHS1      ", row}, value); }

  Status rhs() {
    out_ += "RHS\n";
    std::uint32_t row = 1;
    for (const auto& [name, c] : model_.constraints) {
      // A row bounds its column entries, so a constant left on the lhs moves over.
      const double rhs = c.rhs_for_terms();
      if (std::isnan(rhs))
        return CoreError(ErrorKind::Translation,
                         "MPS files cannot contain NaN right-hand sides: row " + std::string(row_name(row)));
      // Every constraint gets an RHS line, including a zero one.
      rhs_line(row_name(row++), rhs);
    }
    const double constant = model_.objective.offset;
    // The reader subtracts the N row's RHS from the objective, so the offset is written negated:
    // an offset of 5 is written as -5.0 and read back as 0 - (-5) = 5. A zero offset writes no
    // line.
    if (constant != 0.0) rhs_line(objective_row_, -constant);
    return {};
  }

  void bound_line(std::string_view type, std::string_view name,
                  std::optional<double> value = std::nullopt) {
    line({" ", type, " BND1      ", name}, value);
  }

  Status bounds() {
    out_ += "BOUNDS\n";
    // Bounds are written only for used variables, in the order they were met rather than the name
    // order of COLUMNS.
    for (std::uint32_t v : used_.indices()) {
      const core::Variable& var = *env_->find(v);
      const core::Bound& lo = var.bounds.lower;
      const core::Bound& up = var.bounds.upper;
      if ((lo.is_value() && std::isnan(lo.value)) || (up.is_value() && std::isnan(up.value)))
        return CoreError(ErrorKind::Translation, "MPS files cannot contain NaN bounds: variable " + var.name);
      if (var.bounds.has_side_at_wrong_infinity())
        return CoreError(ErrorKind::Translation,
                         "MPS files cannot contain a lower bound of inf or an upper bound of -inf: variable " +
                             var.name);
      const std::string& name = var.name;
      if (var.vtype == Vtype::Binary) {
        // A BV line carries no number; the variable's stored bounds are not written.
        bound_line("BV", name);
      } else if (var.vtype == Vtype::Integer) {
        if (lo.unbounded && up.unbounded) {
          bound_line("FR", name);
        } else if (lo.unbounded) {
          // MI comes before UI or UP so that the later line sets only the upper side and leaves
          // -inf below.
          bound_line("MI", name);
          bound_line("UI", name, up.value);
        } else if (up.unbounded) {
          bound_line("LI", name, lo.value);
        } else if (std::fabs(up.value - lo.value) < core::kMachineEpsilon) {
          bound_line("FX", name, lo.value);
        } else {
          bound_line("LI", name, lo.value);
          bound_line("UI", name, up.value);
        }
      } else {
        if (lo.unbounded && up.unbounded) {
          bound_line("FR", name);
        } else if (lo.unbounded) {
          bound_line("MI", name);
          bound_line("UP", name, up.value);
        } else {
          // A lower side of 0 writes no line, relying on the MPS default, so [0, inf) writes
          // nothing and [-2, 5] writes LO -2.0 and UP 5.0.
          if (lo.value != 0.0) bound_line("LO", name, lo.value);
          if (!up.unbounded) bound_line("UP", name, up.value);
        }
      }
    }
    return {};
  }

  void quadratic() {
    if (!objective_quad_.empty()) {
      out_ += "QUADOBJ\n";
      // Each objective term is written once, with squares doubled by quadobj_value.
      for (const QuadEntry& q : objective_quad_)
        entry_line(name_of(q.first), name_of(q.second), quadobj_value(q.first, q.second, q.coefficient));
    }
    std::vector<std::uint32_t> rows;
    // row_quad_start_ has one more entry than there are constraints, so k + 1 is always in range.
    // Only rows with a nonempty range get a section.
    for (std::uint32_t k = 0; k + 1 < row_quad_start_.size(); ++k)
      if (row_quad_start_[k] != row_quad_start_[k + 1]) rows.push_back(k);
    // QCMATRIX sections go in byte order of the row names, not in ROWS order.
    std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
      return row_names_[a] < row_names_[b];
    });
    for (std::uint32_t k : rows) {
      out_ += "QCMATRIX   ";
      out_ += row_names_[k];
      out_ += '\n';
      for (std::uint32_t i = row_quad_start_[k]; i < row_quad_start_[k + 1]; ++i) {
        const QuadEntry& q = row_quad_[i];
        // QCMATRIX entries are taken as they stand, so an off-diagonal c x y is split over both
        // triangles: 4 x y gives two entries of 2.0, while a square 4 x^2 stays one entry of 4.0.
        if (q.first == q.second) {
          entry_line(name_of(q.first), name_of(q.first), q.coefficient);
        } else {
          entry_line(name_of(q.first), name_of(q.second), q.coefficient / 2);
          entry_line(name_of(q.second), name_of(q.first), q.coefficient / 2);
        }
      }
    }
  }

  const core::Model& model_;
  // This is set by body() and stays null while rows() runs.
  const core::Environment* env_ = nullptr;
  // This builds up across rows() and body() and is moved out as the result.
  std::string out_;
  std::string objective_row_;
  std::vector<std::string> generated_;      // names of unnamed constraints
  std::vector<std::string_view> row_names_;  // by constraint position
  // The used variables in walk order, and kUsed | kQuadratic by their
  // positions: sized by the model's variables, not the environment's indices.
  core::IndexPositions used_;
  std::vector<std::uint8_t> state_;
  // In collection order: the objective first, then the constraints in order, then the zero entries
  // added by columns().
  std::vector<ColumnEntry> linear_;
  std::vector<QuadEntry> objective_quad_;
  std::vector<QuadEntry> row_quad_;
  std::vector<std::uint32_t> row_quad_start_;  // by constraint position, and the end
};

}  // namespace

Result<std::string> write_mps(const core::Model& model) {
  // The environment check runs before any text is built.
  OV_TRY(model.check_own_environment());
  Writer writer(model);
  return writer.run();
}

}  // namespace ov::formats
