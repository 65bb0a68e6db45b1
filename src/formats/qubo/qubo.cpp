/*
 * Converts dense QUBO matrices to and from models. One template serves both the double and the
 * int64 overloads. It checks the buffer size and the name count, then adds the variables. Each
 * diagonal entry becomes a linear term, and each upper-triangle pair with its mirror becomes one
 * quadratic term. extract_qubo runs the shared unconstrained-minimum checks, then rewrites any
 * inverted binaries as 1 - x on their twins. It then checks for a single vtype, numbers every
 * environment variable, and spreads each term over a symmetric row-major matrix.
 */
#include "formats/qubo/qubo.hpp"

#include <type_traits>
#include <utility>

#include "core/expression_items.hpp"
#include "core/index_positions.hpp"
#include "core/model.hpp"
#include "core/term/coefficient.hpp"
#include "fault/fault.hpp"
#include "util/plain_text.hpp"

namespace ov::formats {

namespace {

using core::Vtype;

template <typename T>
Result<core::Model> build(std::span<const T> q, std::size_t n, double offset,
                          std::optional<std::span<const std::string>> names,
                          std::optional<std::string> name, Vtype vtype) {
  // A size mismatch is a broken caller contract, so it raises a fault rather than returning an
  // error.
  if (q.size() != n * n) fault("QUBO buffer does not hold n * n entries");
  core::Model model = core::Model::with_new_environment(std::move(name));
  // A names span of the wrong length is refused before any variable is added.
  if (names && names->size() != n) {
    std::string text = "number of variable names does not match number of variables: is ";
    util::append_decimal(text, static_cast<std::uint64_t>(names->size()));
    text += ", expected ";
    util::append_decimal(text, static_cast<std::uint64_t>(n));
    return CoreError(ErrorKind::VariableNames, std::move(text));
  }
  OV_TRY(model.environment_id.write([&](core::Environment& env) -> Status {
    for (std::size_t i = 0; i < n; ++i) {
      std::string var_name;
      if (names) {
        var_name = (*names)[i];
      } else {
        // Without names, variables are called x_0, x_1, and so on in row order.
        var_name = "x_";
        util::append_decimal(var_name, static_cast<std::uint64_t>(i));
      }
      OV_TRY(env.add_variable(std::move(var_name), vtype, std::nullopt));
    }
    return {};
  }));

  core::Expression& objective = model.objective;
  // Adding to 0.0 turns an offset of -0.0 into 0.0.
  objective.offset = 0.0 + offset;
  objective.quadratic.emplace();
  // One entry converted to double. An int64 entry goes to its nearest double.
  auto at = [&](std::size_t i, std::size_t j) { return static_cast<double>(q[i * n + j]); };
  // A pair's two entries summed, then rounded once: integer entries are
  // summed exactly (rounded apart, 2^53 + 1 and -2^53 would leave 0).
  auto pair = [&](std::size_t i, std::size_t j) {
    if constexpr (std::is_integral_v<T>) {
      // Two int64 values sum within __int128 without overflow, so only the final conversion
      // rounds.
      return static_cast<double>(static_cast<__int128>(q[i * n + j]) + q[j * n + i]);
    } else {
      return at(i, j) + at(j, i);
    }
  };
  // Rows and their pairs come in ascending order: each lands at the end of
  // its sorted list.
  for (std::size_t i = 0; i < n; ++i) {
    const auto row = static_cast<std::uint32_t>(i);
    objective.linear.add(row, at(i, i));
    core::Neighborhood pairs;
    // Only j > i is visited; pair folds the mirrored entry in.
    for (std::size_t j = i + 1; j < n; ++j) {
      const double s = pair(i, j);
      // Pairs whose sum is zero are left out. For example, Q[0][1] = 2 and Q[1][0] = -2 give no
      // term.
      if (!core::is_zero(s)) pairs.storage().push_back({static_cast<std::uint32_t>(j), s});
    }
    // Rows without any pair add no row to the quadratic part.
    if (!pairs.empty()) objective.quadratic->rows_mut().push_back({row, std::move(pairs)});
  }
  return model;
}

// The objective with every term of an InvertedBinary variable rewritten as
// 1 - x on its binary twin; nothing when it has no such term.
Result<std::optional<core::Expression>> without_inverted_binaries(const core::Model& model) {
  const core::SharedEnvironment& env = model.environment_id;
  // Collected under the read lock; the substitutions run after the read has finished.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> inverted;  // (x bar, x)
  OV_TRY(env.read([&](const core::Environment& e) -> Status {
    for (std::uint32_t idx : core::ExpressionVariableIndices(model.objective)) {
      const core::Variable* v = e.find(idx);
      if (!v) return core::variable_not_existing(idx);
      if (v->vtype != Vtype::InvertedBinary) continue;
      // An inverted binary without a twin is refused under its own name.
      if (!v->counterpart) return CoreError(ErrorKind::InvalidInversion, v->name);
      inverted.emplace_back(idx, *v->counterpart);
    }
    return {};
  }));
  // An empty optional tells the caller to use the model's objective as it is, with no clone made.
  if (inverted.empty()) return std::optional<core::Expression>();
  core::Expression objective = model.objective.clone();
  for (const auto& [bar, twin] : inverted) {
    // Builds the expression 1 - x_twin that replaces the inverted variable. For example, a term 3
    // x̄ becomes 3 - 3 x.
    core::Expression one_minus(env, 1.0);
    one_minus.linear.add(twin, -1.0);
    OV_ASSIGN(objective, objective.substitute(core::VarRef(env, bar), one_minus));
  }
  return std::optional<core::Expression>(std::move(objective));
}

}  // namespace

// For example, a 2x3 matrix gives "QUBO matrix must be square, is 2x3".
std::optional<std::string> qubo_shape_error(std::size_t rows, std::size_t cols) {
  if (rows == cols) return std::nullopt;
  std::string text = "QUBO matrix must be square, is ";
  util::append_decimal(text, static_cast<std::uint64_t>(rows));
  text += 'x';
  util::append_decimal(text, static_cast<std::uint64_t>(cols));
  return text;
}

Result<core::Model> build_qubo_model(std::span<const double> matrix, std::size_t n, double offset,
                                     std::optional<std::span<const std::string>> variable_names,
                                     std::optional<std::string> name, Vtype vtype) {
  return build(matrix, n, offset, variable_names, std::move(name), vtype);
}

Result<core::Model> build_qubo_model(std::span<const std::int64_t> matrix, std::size_t n,
                                     double offset,
                                     std::optional<std::span<const std::string>> variable_names,
                                     std::optional<std::string> name, Vtype vtype) {
  return build(matrix, n, offset, variable_names, std::move(name), vtype);
}

Status check_unconstrained_quadratic_min(const core::Model& model) {
  OV_TRY(model.check_own_environment());
  // Higher-order entries that are zero are tolerated.
  if (model.objective.higher_order) {
    for (const auto& [indices, c] : *model.objective.higher_order)
      if (!core::is_zero(c)) return CoreError(ErrorKind::ModelNotQuadratic);
  }
  if (!model.constraints.empty()) return CoreError(ErrorKind::ModelNotUnconstrained);
  if (model.sense == core::Sense::Max) return CoreError(ErrorKind::ModelSenseNotMinimize);
  return {};
}

Result<Qubo> extract_qubo(const core::Model& model) {
  OV_TRY(check_unconstrained_quadratic_min(model));
  OV_ASSIGN(const std::optional<core::Expression> rewritten, without_inverted_binaries(model));
  // Everything below reads the rewritten objective when there is one, so inverted variables no
  // longer appear.
  const core::Expression& objective = rewritten ? *rewritten : model.objective;

  Qubo out;
  out.name = model.name;
  out.offset = objective.offset;
  core::IndexPositions positions;  // every variable, as the matrix numbers them
  OV_TRY(model.environment_id.read([&](const core::Environment& env) -> Status {
    std::optional<Vtype> single;
    for (std::uint32_t idx : core::ExpressionVariableIndices(objective)) {
      const core::Variable* v = env.find(idx);
      if (!v) return core::variable_not_existing(idx);
      // The first variable whose vtype differs from the previous one ends the read.
      if (single && *single != v->vtype)
        return CoreError(ErrorKind::Vtype, "model's variables must be a single vtype");
      single = v->vtype;
    }
    if (single && *single != Vtype::Binary && *single != Vtype::Spin)
      return CoreError(ErrorKind::Vtype, "model's vtype must be binary or spin");
    // Binary when the objective has no variable term.
    out.vtype = single.value_or(Vtype::Binary);

    out.variable_names.reserve(env.num_variables());
    // Every environment variable gets a position, including those absent from the objective, so
    // their rows and columns stay zero.
    for (const auto& [idx, var] : env.variables()) {
      positions.insert(idx);
      out.variable_names.push_back(var.name);
    }
    return {};
  }));

  const std::size_t n = out.variable_names.size();
  out.size = n;
  out.matrix.assign(n * n, 0.0);
  for (const core::TermView t : core::ExpressionTerms(objective)) {
    // A term naming an index with no position is refused as VariableNotExisting.
    for (std::uint32_t idx : t.indices)
      if (!positions.contains(idx)) return core::variable_not_existing(idx);
    // Constant terms are skipped, because the offset was already taken from objective.offset.
    if (t.indices.size() == 1) {
      const std::size_t p = positions.find(t.indices[0]);
      out.matrix[p * n + p] = t.coefficient;
    } else if (t.indices.size() == 2) {
      const std::size_t a = positions.find(t.indices[0]);
      const std::size_t b = positions.find(t.indices[1]);
      // The pair's coefficient is split over both mirrored cells. For example, 3 on x0 x1 gives
      // 1.5 at (0, 1) and at (1, 0), so x'Qx gives back 3.
      out.matrix[a * n + b] = t.coefficient * 0.5;
      out.matrix[b * n + a] = t.coefficient * 0.5;
    }
  }
  return out;
}

}  // namespace ov::formats
