/*
 * Converts a binary quadratic model between parallel arrays and a model. build_bqm_model first
 * checks every index against the number of names, then adds one variable per name and sets the
 * offset and the linear terms. It then sends each quadratic entry through pair_product: squares
 * that collapse go straight into the objective, and true pairs are gathered, given a fixed order,
 * and merged into the quadratic part by add_pairs. extract_bqm runs the shared QUBO checks, then
 * makes one environment read that settles the vtype and numbers the used variables. After that it
 * walks the terms into the arrays.
 */
#include "formats/qubo/bqm.hpp"

#include <algorithm>
#include <utility>

#include "core/expression_items.hpp"
#include "core/index_positions.hpp"
#include "core/model.hpp"
#include "core/product.hpp"
#include "core/term/coefficient.hpp"
#include "formats/qubo/qubo.hpp"
#include "util/plain_text.hpp"

namespace ov::formats {

namespace {

using core::Vtype;

// Message for two arrays of one part whose lengths disagree, naming both arrays and both lengths.
std::string differ(std::string_view a, std::size_t la, std::string_view b, std::size_t lb) {
  std::string text = "BQM arrays ";
  text.append(a);
  text += " and ";
  text.append(b);
  text += " differ in length: ";
  util::append_decimal(text, static_cast<std::uint64_t>(la));
  text += " and ";
  util::append_decimal(text, static_cast<std::uint64_t>(lb));
  return text;
}

// Returns IndexOutOfBounds for the first index not below count, in span order. For example, index
// 5 with 3 names gives "5, is 3". An empty span passes.
Status check_indices(std::span<const std::uint64_t> indices, std::uint64_t count) {
  for (std::uint64_t idx : indices) {
    if (idx >= count) {
      std::string text;
      util::append_decimal(text, idx);
      text += ", is ";
      util::append_decimal(text, count);
      return CoreError(ErrorKind::IndexOutOfBounds, std::move(text));
    }
  }
  return {};
}

// One quadratic entry. build_bqm_model stores row as the smaller index of the pair.
struct Pair {
  std::uint32_t row;
  std::uint32_t column;
  double coefficient;
};

// Stable counting sort of the pairs by key(pair) < bound.
template <class Key>
std::vector<Pair> sorted_by(const std::vector<Pair>& pairs, std::uint32_t bound, Key key) {
  // Each key's count is stored one slot further on, so the running sums give each key's first
  // output slot. For keys 2, 0, 2 with bound 3, the counts [0,1,0,2] become [0,1,1,3]: key 0 goes
  // to slot 0 and the two key-2 pairs go to slots 1 and 2. A key at or above bound would index
  // past the vector.
  std::vector<std::size_t> start(static_cast<std::size_t>(bound) + 1, 0);
  for (const Pair& p : pairs) ++start[key(p) + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<Pair> out(pairs.size());
  // Pairs are placed in input order within each key, which is what makes the sort stable.
  for (const Pair& p : pairs) out[start[key(p)]++] = p;
  return out;
}

// The pairs' terms added to an objective without a quadratic part, each
// pair's coefficients summed in array order from 0.0 as one by one: sorting
// by (row, column) first, stably, keeps that order within a pair and lets
// every row and column land at the end of its list. Adding them one by one
// in the arrays' order would insert into the middle of sorted lists.
void add_pairs(core::Expression& objective, std::vector<Pair> pairs, std::uint32_t count) {
  // Sorting by column first and then stably by row leaves the pairs in (row, column) order.
  pairs = sorted_by(pairs, count, [](const Pair& p) { return p.column; });
  pairs = sorted_by(pairs, count, [](const Pair& p) { return p.row; });
  // emplace starts an empty quadratic part. Rows are then appended in ascending row order, so no
  // row is inserted in the middle.
  std::vector<core::TwoVarTerm>& rows = objective.quadratic.emplace().rows_mut();
  for (std::size_t k = 0; k < pairs.size();) {
    const std::uint32_t row = pairs[k].row;
    core::TwoVarTerm& term = rows.emplace_back(core::TwoVarTerm{row, {}});
    std::vector<core::OneVarTerm>& columns = term.neighborhood.storage();
    for (; k < pairs.size() && pairs[k].row == row; ++k) {
      // Equal (row, column) pairs are now adjacent and merge into one entry, summed in array
      // order. For example, (0, 1, 2.0) and (1, 0, 3.0) both became (0, 1) and give a bias of 5.0.
      if (columns.empty() || columns.back().idx != pairs[k].column) columns.push_back({pairs[k].column, 0.0});
      columns.back().bias += pairs[k].coefficient;
    }
  }
}

}  // namespace

// The length checks run in this order, and only the first mismatch is reported.
std::optional<std::string> bqm_length_error(std::size_t linears, std::size_t linear_indices,
                                            std::size_t quads, std::size_t quads_rows,
                                            std::size_t quads_cols) {
  if (linears != linear_indices) return differ("linears", linears, "linear_indices", linear_indices);
  if (quads != quads_rows) return differ("quads", quads, "quads_rows", quads_rows);
  if (quads != quads_cols) return differ("quads", quads, "quads_cols", quads_cols);
  return std::nullopt;
}

Result<core::Model> build_bqm_model(std::span<const std::string> names, Vtype vtype,
                                    double offset, std::span<const double> linears,
                                    std::span<const std::uint64_t> linear_indices,
                                    std::span<const double> quads,
                                    std::span<const std::uint64_t> quads_rows,
                                    std::span<const std::uint64_t> quads_cols,
                                    std::optional<std::string> name) {
  const std::uint64_t count = names.size();
  // Only the common length of each part's arrays is read.
  const std::size_t num_linear = std::min(linears.size(), linear_indices.size());
  const std::size_t num_quad = std::min({quads.size(), quads_rows.size(), quads_cols.size()});
  OV_TRY(check_indices(linear_indices.first(num_linear), count));
  // Quadratic indices are checked row then column for each entry, so the first bad index in pair
  // order is the one reported.
  for (std::size_t k = 0; k < num_quad; ++k) {
    OV_TRY(check_indices(quads_rows.subspan(k, 1), count));
    OV_TRY(check_indices(quads_cols.subspan(k, 1), count));
  }

  core::Model model = core::Model::with_new_environment(std::move(name));
  const core::SharedEnvironment& env = model.environment_id;
  // The first name the environment refuses ends the build with its error.
  OV_TRY(env.write([&](core::Environment& e) -> Status {
    e.reserve(names.size());
    for (const std::string& n : names) OV_TRY(e.add_variable(n, vtype, std::nullopt));
    return {};
  }));

  core::Expression& objective = model.objective;
  // Adding to 0.0 turns an offset of -0.0 into 0.0.
  objective.offset = 0.0 + offset;
  for (std::size_t k = 0; k < num_linear; ++k)
    objective.linear.add(static_cast<std::uint32_t>(linear_indices[k]), linears[k]);
  std::vector<Pair> pairs;
  pairs.reserve(num_quad);
  // pair_product reads the variables' vtypes, so it runs under the environment's read lock.
  env.read([&](const core::Environment& e) {
    for (std::size_t k = 0; k < num_quad; ++k) {
      core::ProductTerm p = core::pair_product(e, static_cast<std::uint32_t>(quads_rows[k]),
                                               static_cast<std::uint32_t>(quads_cols[k]), quads[k]);
      // A square that reduces to a lower-degree term goes in at once; true pairs wait for
      // add_pairs.
      if (p.kind != core::ProductTerm::Kind::Quadratic) {
        objective.add_product(std::move(p));
      } else if (!core::is_zero(p.coefficient)) {
        // Ordering the two indices makes (r, c) and (c, r) the same pair, so add_pairs merges
        // them.
        const auto [r, c] = std::minmax(p.first, p.second);
        pairs.push_back({r, c, p.coefficient});
      }
    }
  });
  // Every index was checked below count above, which keeps sorted_by's keys in range.
  if (!pairs.empty()) add_pairs(objective, std::move(pairs), static_cast<std::uint32_t>(count));
  return model;
}

Result<Bqm> extract_bqm(const core::Model& model) {
  // The shared checks (environment, degree, constraints, sense) come before anything is read.
  OV_TRY(check_unconstrained_quadratic_min(model));
  const core::Expression& objective = model.objective;
  Bqm out;
  core::IndexPositions positions;  // the objective's variables, as the BQM numbers them
  OV_TRY(model.environment_id.read([&](const core::Environment& env) -> Status {
    constexpr const char* kNotBinaryOrSpin = "vtype is not Vtype.BINARY or Vtype.SPIN";
    std::optional<Vtype> single;
    bool several = false;
    std::vector<std::uint32_t> used;
    for (std::uint32_t idx : core::ExpressionVariableIndices(objective)) {
      const core::Variable* v = env.find(idx);
      if (!v) return core::variable_not_existing(idx);
      // Its terms would have no position among the variables.
      if (v->vtype == Vtype::InvertedBinary) return CoreError(ErrorKind::Vtype, kNotBinaryOrSpin);
      // Set as soon as any variable's vtype differs from the previous one.
      if (single && *single != v->vtype) several = true;
      single = v->vtype;
      used.push_back(idx);
    }
    // A mix of vtypes is reported before a single vtype that is neither Binary nor Spin.
    if (several) return CoreError(ErrorKind::Vtype, "variables have different vtypes");
    if (single && *single != Vtype::Binary && *single != Vtype::Spin)
      return CoreError(ErrorKind::Vtype, kNotBinaryOrSpin);
    // A constant objective is a BQM without variables, as for the QUBO.
    out.vtype = single.value_or(Vtype::Binary);
    positions = core::IndexPositions(used);
    out.names.reserve(positions.size());
    // Names are listed by position, which matches the numbering used for the linear and quadratic
    // arrays.
    for (std::uint32_t idx : positions.indices()) out.names.push_back(env.find(idx)->name);
    return {};
  }));

  // Zero-filled, so a variable that appears only in quadratic terms keeps a linear coefficient of
  // 0.
  out.linear.assign(out.names.size(), 0.0);
  for (const core::TermView t : core::ExpressionTerms(objective)) {
    switch (t.indices.size()) {
      case 0: out.offset = t.coefficient; break;
      case 1: out.linear[positions.find(t.indices[0])] = t.coefficient; break;
      // Two-index terms keep their coefficient as is, not halved.
      default:
        out.first.push_back(positions.find(t.indices[0]));
        out.second.push_back(positions.find(t.indices[1]));
        out.quadratic.push_back(t.coefficient);
        break;
    }
  }
  return out;
}

}  // namespace ov::formats
