// build_mps_model: the variables, objective and constraints of a parsed
// MPS record.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/model.hpp"
#include "core/tolerance.hpp"
#include "formats/mps/mps_reader.hpp"
#include "util/float_text.hpp"

namespace ov::formats {

namespace {

using core::Bound;
using core::LazyBound;
using core::LazyBounds;
using core::Vtype;

// Marks a column id with no variable: a name seen only in BOUNDS, QUADOBJ or QCMATRIX, never on a
// COLUMNS data line.
constexpr std::uint32_t kNoVariable = std::numeric_limits<std::uint32_t>::max();

// Gives "head name'. Is value tail". Name "x" with value 2 under the binary lower-bound head reads
// "...binary variable 'x'. Is 2, expected 0".
CoreError bound_error(std::string_view head, const std::string& name, double value,
                      std::string_view tail) {
  std::string text(head);
  text += name;
  text += "'. Is ";
  util::append_number_text(text, value);
  text += tail;
  return CoreError(ErrorKind::Translation, std::move(text));
}

LazyBound lazy(const Bound& b) {
  // An unbounded side becomes an unlimited lazy side, and any other side keeps its value.
  return b.unbounded ? LazyBound::unlimited() : LazyBound::of(b.value);
}

struct ColumnKind {
  Vtype vtype = Vtype::Real;
  std::optional<LazyBounds> bounds;
};

// The vtype and bounds of a column, checked against each other.
Result<ColumnKind> column_kind(const std::string& name, const MpsColumn& c) {
  constexpr double eps = core::kMachineEpsilon;
  if (c.binary) {
    if (c.bounds) {
      const MpsBounds& b = *c.bounds;
      // A binary column passes when each finite side is within machine epsilon of 0 or 1. An
      // unbounded side is not checked, and the result carries no bounds.
      if (b.lower.is_value() && std::fabs(b.lower.value) >= eps)
        return bound_error("Invalid lower bound for binary variable '", name, b.lower.value,
                           ", expected 0");
      if (b.upper.is_value() && std::fabs(b.upper.value - 1.0) >= eps)
        return bound_error("Invalid upper bound for binary variable '", name, b.upper.value,
                           ", expected 1");
    }
    return ColumnKind{Vtype::Binary, std::nullopt};
  }
  if (c.integer) {
    // The parse gave every integer column bounds.
    const MpsBounds b = c.bounds.value_or(MpsBounds{});
    for (const Bound& side : {b.lower, b.upper}) {
      // Each finite side must lie within machine epsilon of a whole number: 3 passes, 2.5 fails.
      if (side.is_value() && !(std::fabs(side.value - std::trunc(side.value)) < eps))
        return bound_error("Invalid bound for integer variable '", name, side.value,
                           ", expected integer");
    }
    // Exact bounds [0, 1], including those finish gives an unbounded integer column, make the
    // column binary.
    if (b.lower == Bound::of(0.0) && b.upper == Bound::of(1.0))
      return ColumnKind{Vtype::Binary, std::nullopt};
    return ColumnKind{Vtype::Integer, LazyBounds{lazy(b.lower), lazy(b.upper)}};
  }
  // A real column gets bounds only when some BOUNDS line named it.
  if (c.bounds) return ColumnKind{Vtype::Real, LazyBounds{lazy(c.bounds->lower), lazy(c.bounds->upper)}};
  return ColumnKind{Vtype::Real, std::nullopt};
}

core::Comparator comparator_of(MpsRowType type) {
  switch (type) {
    case MpsRowType::L: return core::Comparator::Le;
    case MpsRowType::G: return core::Comparator::Ge;
    // E gives Eq. An N row never reaches this, because the parse keeps only L, G and E rows as
    // constraints.
    case MpsRowType::E:
    case MpsRowType::N: break;
  }
  return core::Comparator::Eq;
}

class Builder {
 public:
  explicit Builder(MpsData& data) : data_(data) {}

  Result<core::Model> run() {
    // Variables come first, since fill maps columns to variables through variable_of_.
    OV_TRY(add_variables());
    // The objective constant is the negated RHS of the objective row: RHS 5 gives -5. A zero RHS
    // gives +0.0 rather than -0.0.
    core::Expression objective(env_, 0.0 - data_.objective_rhs);
    OV_TRY(fill(objective, data_.objective, data_.objective_quadratic));

    core::ConstraintCollection constraints;
    constraints.reserve(data_.rows.size());
    for (MpsRow& row : data_.rows) {
      core::Expression lhs(env_);
      OV_TRY(fill(lhs, row.coefficients, row.quadratic));
      // Constraint::new_ may refuse the row, and its error ends the build.
      OV_ASSIGN(core::Constraint c, core::Constraint::new_(std::move(lhs), row.rhs,
                                                           comparator_of(row.type), row.name));
      // Row names are distinct, and new_ has checked the name.
      constraints.data.emplace(std::move(row.name), std::move(c));
    }

    core::Model model = core::Model::new_(std::move(data_.name), data_.sense, env_);
    model.objective = std::move(objective);
    model.constraints = std::move(constraints);
    return model;
  }

 private:
  Status add_variables() {
    const auto& columns = data_.columns;
    std::vector<std::uint32_t> order;
    order.reserve(columns.size());
    for (std::uint32_t id = 0; id < columns.size(); ++id)
      if (columns.at_position(id).second.in_columns) order.push_back(id);
    // Byte order: std::string compares its chars as unsigned.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      // Variables are created in byte order of their names, not file order, so variable indices
      // follow that sorted order.
      return columns.at_position(a).first < columns.at_position(b).first;
    });
    variable_of_.assign(columns.size(), kNoVariable);
    return env_.write([&](core::Environment& env) -> Status {
      for (std::uint32_t id : order) {
        const auto& [name, column] = columns.at_position(id);
        OV_ASSIGN(const ColumnKind kind, column_kind(name, column));
        // The first column that column_kind or add_variable refuses ends the loop, and its error
        // is returned.
        OV_ASSIGN(variable_of_[id], env.add_variable(name, kind.vtype, kind.bounds));
      }
      return {};
    });
  }

  Result<std::uint32_t> variable(std::uint32_t column) const {
    const std::uint32_t v = variable_of_[column];
    // Fails with the column's name when it never had a COLUMNS line, for example a QUADOBJ entry
    // naming a column met nowhere else.
    if (v == kNoVariable) return core::variable_not_existing(data_.columns.at_position(column).first);
    return v;
  }

  // Adds the linear terms, then each quadratic entry in order through the
  // product rules (a binary column squared adds to its linear term).
  Status fill(core::Expression& e, const std::vector<MpsTerm>& terms,
              const std::vector<MpsQuadEntry>& quadratic) {
    linear_.clear();
    // Linear terms come only from COLUMNS data lines, which mark their column in_columns, so each
    // of these columns has a variable.
    for (const MpsTerm& t : terms) linear_.push_back({variable_of_[t.column], t.coefficient});
    std::sort(linear_.begin(), linear_.end(),
              [](const core::OneVarTerm& a, const core::OneVarTerm& b) { return a.idx < b.idx; });
    e.linear.biases.add_all(linear_);
    // Without quadratic entries the environment's read lock is not taken.
    if (quadratic.empty()) return {};
    return env_.read([&](const core::Environment& env) -> Status {
      for (const MpsQuadEntry& q : quadratic) {
        OV_ASSIGN(const std::uint32_t a, variable(q.first));
        OV_ASSIGN(const std::uint32_t b, variable(q.second));
        e.add_product(core::pair_product(env, a, b, q.coefficient));
      }
      return {};
    });
  }

  // run moves names out of the record, so a Builder runs only once.
  MpsData& data_;
  core::SharedEnvironment env_;
  std::vector<std::uint32_t> variable_of_;  // by column id
  // Scratch buffer reused by each fill call.
  std::vector<core::OneVarTerm> linear_;
};

}  // namespace

Result<core::Model> build_mps_model(MpsData data) {
  Builder builder(data);
  return builder.run();
}

}  // namespace ov::formats
