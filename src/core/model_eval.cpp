#include "core/model_eval.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/expression_items.hpp"
#include "core/tolerance.hpp"
#include "util/parallel.hpp"

namespace ov::core {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

CoreError not_contained(std::string_view name) {
  return CoreError(ErrorKind::Evaluation,
                   "variable '" + std::string(name) + "' is not contained in sample");
}

CoreError past_column_end(std::size_t sample, std::size_t length) {
  return CoreError(ErrorKind::IndexOutOfBounds,
                   std::to_string(sample) + ", is " + std::to_string(length));
}

// The name an inverted binary's value is read under: its counterpart's.
Result<std::string> counterpart_name(const Environment& env, const Variable& inverted) {
  if (!inverted.counterpart) return CoreError(ErrorKind::InvalidInversion, inverted.name);
  const Variable* twin = env.find(*inverted.counterpart);
  if (!twin) return variable_not_existing(*inverted.counterpart);
  return twin->name;
}

// Column pointers by position for the column-wise evaluator, with the 1 - v
// columns of inverted binaries owned here.
class ColumnTable {
 public:
  explicit ColumnTable(std::size_t num_positions) : pointers_(num_positions, nullptr) {}

  void set(std::uint32_t position, const double* data) {
    if (position < pointers_.size()) pointers_[position] = data;
  }
  void set_inverted(std::uint32_t position, const std::vector<double>& source, std::size_t n) {
    auto& owned = inverted_.emplace_back(n);
    for (std::size_t s = 0; s < n; ++s) owned[s] = 1.0 - source[s];
    set(position, owned.data());
  }
  std::span<const double* const> pointers() const { return pointers_; }

 private:
  std::vector<const double*> pointers_;
  std::vector<std::vector<double>> inverted_;
};

// A prepared slot; one past the prepared values (a hand-made DenseSample)
// faults instead of writing out of bounds.
double& slot(DenseSample& dense, std::uint32_t position) {
  if (position >= dense.values.size())
    fault("dense sample has no slot for position " + std::to_string(position));
  return dense.values[position];
}

}  // namespace

// ---- one expression ----

Result<DenseSample> DenseSample::prepare(const Expression& e) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t idx : ExpressionVariableIndices(e)) indices.push_back(idx);

  return e.envidx.read([&](const Environment& env) -> Result<DenseSample> {
    DenseSample dense;
    dense.positions = IndexPositions(indices);
    dense.values.assign(dense.positions.size(), 0.0);
    dense.variables.reserve(dense.positions.size());
    // Inversions first, so that their failures come before any other.
    for (std::uint32_t idx : indices) {
      const Variable* v = env.find(idx);
      if (v && v->vtype == Vtype::InvertedBinary && !v->counterpart)
        return CoreError(ErrorKind::InvalidInversion, v->name);
    }
    for (std::uint32_t idx : dense.positions.indices()) {
      const Variable* v = env.find(idx);
      if (!v) return variable_not_existing(idx);
      if (v->vtype == Vtype::InvertedBinary) {
        OV_ASSIGN(std::string name, counterpart_name(env, *v));
        dense.variables.push_back(Lookup{idx, std::move(name), true});
      } else {
        dense.variables.push_back(Lookup{idx, v->name, false});
      }
    }
    return dense;
  });
}

Status fill_values_from_solution(DenseSample& dense, const SampleColumns& columns,
                                 std::size_t sample) {
  for (std::uint32_t p = 0; p < dense.variables.size(); ++p) {
    const auto& var = dense.variables[p];
    const SampleColumn* column = columns.find(var.name);
    if (!column) return variable_not_existing(var.name);
    if (sample >= column->size()) return past_column_end(sample, column->size());
    const double v = column->values[sample];
    slot(dense, p) = var.inverted ? 1.0 - v : v;
  }
  return {};
}

Status fill_values_from_dict(DenseSample& dense, const SampleDict& dict) {
  for (std::uint32_t p = 0; p < dense.variables.size(); ++p) {
    const auto& var = dense.variables[p];
    const double* v = dict.find_ptr(var.name);
    if (!v) return variable_not_existing(var.name);
    slot(dense, p) = var.inverted ? 1.0 - *v : *v;
  }
  return {};
}

Result<double> evaluate_sample_view(const Expression& e, const Solution& solution,
                                    std::size_t sample) {
  OV_ASSIGN(DenseSample dense, DenseSample::prepare(e));
  OV_TRY(fill_values_from_solution(dense, solution.samples, sample));
  return e.evaluate(dense.positions, dense.values);
}

Result<double> evaluate_dict(const Expression& e, const SampleDict& dict) {
  OV_ASSIGN(DenseSample dense, DenseSample::prepare(e));
  OV_TRY(fill_values_from_dict(dense, dict));
  return e.evaluate(dense.positions, dense.values);
}

Result<std::vector<double>> evaluate_on_samples(const Expression& e, const Solution& solution) {
  OV_ASSIGN(const DenseSample dense, DenseSample::prepare(e));
  const std::size_t n = solution.num_samples();
  std::vector<double> out(n);
  if (n == 0) return out;
  ColumnTable table(dense.variables.size());
  for (std::uint32_t p = 0; p < dense.variables.size(); ++p) {
    const auto& var = dense.variables[p];
    const SampleColumn* column = solution.samples.find(var.name);
    if (!column) return variable_not_existing(var.name);
    if (column->size() < n) return past_column_end(n - 1, column->size());
    if (var.inverted) {
      table.set_inverted(p, column->values, n);
    } else {
      table.set(p, column->values.data());
    }
  }
  e.evaluate_columns(dense.positions, table.pointers(), n, out);
  return out;
}

// ---- models ----

namespace {

// Samples per block of the model evaluation: the gathered values of one block
// stay in cache while the objective and every constraint are evaluated.
constexpr std::size_t kSampleBlock = 256;

// Where each variable the model's expressions read gets its values: a column,
// read as 1 - v for inverted binaries.
struct VariableSource {
  std::uint32_t index;
  const std::vector<double>* column;
  bool inverted;
};

// A range of samples is worth a thread only from kParallelBlocks blocks on.
constexpr std::size_t kParallelBlocks = 8;

template <class F>
void run_in_parallel(std::size_t n, F&& run) {
  const std::size_t blocks = (n + kSampleBlock - 1) / kSampleBlock;
  const std::size_t ranges = std::min(util::core_count(), std::max<std::size_t>(1, blocks / kParallelBlocks));
  util::run_in_ranges(n, kSampleBlock, ranges, run);
}


}  // namespace

Status Model::evaluate_into(Solution& solution, std::optional<double> tol) const {
  OV_TRY(solution.check_sample_lengths());
  const SampleColumns& columns = solution.samples;
  const std::size_t n = solution.num_samples();

  // Every variable the model uses must be sampled; inverted binaries through
  // their counterparts.
  OV_ASSIGN(const auto walked, walk_model_variables(*this));
  std::vector<const SampleColumn*> found(walked.size(), nullptr);  // each column looked up once
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const auto& v = walked[i];
    if (v.vtype == Vtype::InvertedBinary) continue;
    found[i] = columns.find(v.name);
    if (!found[i]) return not_contained(v.name);
  }

  std::vector<VariableSource> sources;
  std::vector<std::optional<Bounds>> column_bounds;  // none: the name is no variable
  OV_TRY(environment_id.read([&](const Environment& env) -> Status {
    sources.reserve(walked.size());
    for (std::size_t i = 0; i < walked.size(); ++i) {
      const auto& v = walked[i];
      if (v.foreign) continue;  // read by its own expression below
      if (v.vtype != Vtype::InvertedBinary) {
        sources.push_back({v.index, &found[i]->values, false});
        continue;
      }
      const Variable* var = env.find(v.index);
      if (!var) return variable_not_existing(v.index);
      OV_ASSIGN(const std::string twin, counterpart_name(env, *var));
      // The same error as evaluating the expression alone on a sample.
      const SampleColumn* column = columns.find(twin);
      if (!column) return variable_not_existing(twin);
      sources.push_back({v.index, &column->values, true});
    }
    column_bounds.reserve(columns.size());
    std::size_t position = 0;
    for (const auto& [name, column] : columns) {
      // Columns made from the environment stand in its order.
      const auto* entry = env.entry_named(name, position++);
      column_bounds.push_back(entry ? std::optional<Bounds>(entry->second.bounds) : std::nullopt);
    }
    return {};
  }));

  // The checks of the bounds pass, column by column; the tolerance is checked
  // at the first comparison, so a solution without samples never reports it.
  std::optional<double> tol_value;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (!column_bounds[k]) return variable_not_existing(columns.at_position(k).first);
    if (n > 0 && !tol_value) {
      OV_ASSIGN(tol_value, resolve_tolerance(tol));
    }
  }

  // An expression of another environment reads its variables there, by name:
  // the blocks' positions are indices of the model's environment, so its
  // values are computed apart, beforehand.
  const bool mixed = !check_own_environment().ok();
  std::vector<double> objective_elsewhere;
  std::vector<std::vector<double>> lhs_elsewhere(mixed ? constraints.size() : 0);
  auto elsewhere = [&](const Expression& e) { return mixed && !e.envidx.same_as(environment_id); };
  if (elsewhere(objective)) {
    OV_ASSIGN(objective_elsewhere, evaluate_on_samples(objective, solution));
  }
  if (mixed) {
    std::size_t k = 0;
    for (const auto& [name, c] : constraints) {
      if (elsewhere(c.lhs)) {
        OV_ASSIGN(lhs_elsewhere[k], evaluate_on_samples(c.lhs, solution));
      }
      ++k;
    }
  }

  // Bounds, the objective and the constraints, block by block, so that each
  // column is read from memory once: a block's slice of every column stays in
  // cache for the bound flags and every expression, which read the columns
  // where they stand (inverted binaries from a scratch block of 1 - v).
  // Blocks are independent, so ranges of them run on several threads, each
  // writing only its own samples' entries: the results are those of one
  // thread, bit for bit.
  FlagList feasible(n, 1);
  std::vector<FlagList> bound_flags(columns.size(), FlagList(n));
  std::vector<double> obj(n);
  std::vector<FlagList> constraint_flags(constraints.size(), FlagList(n));
  const double tolerance = tol_value.value_or(kDefaultTolerance);
  IndexPositions positions;
  for (const auto& source : sources) positions.insert(source.index);
  std::size_t num_inverted = 0;
  for (const auto& source : sources) num_inverted += source.inverted ? 1 : 0;
  auto run_blocks = [&](std::size_t begin, std::size_t end) {
    // A range shorter than a block (one sample, say) takes scratch for its
    // own samples only.
    const std::size_t block = std::min(kSampleBlock, end - begin);
    std::vector<double> scratch(num_inverted * block);
    std::vector<const double*> pointers(positions.size(), nullptr);
    std::vector<double> lhs(block);
    for (std::size_t first = begin; first < end; first += block) {
      const std::size_t len = std::min(block, end - first);
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const Bounds& bounds = *column_bounds[k];
        const double lo = bounds.lower.is_value() ? bounds.lower.value : -kInfinity;
        const double hi = bounds.upper.is_value() ? bounds.upper.value : kInfinity;
        const double* values = columns.at_position(k).second.values.data() + first;
        std::uint8_t* flags = bound_flags[k].data() + first;
        // The exact test without branches; the tolerance rule only for the
        // values it fails.
        std::uint8_t all_inside = 1;
        for (std::size_t j = 0; j < len; ++j) {
          const auto inside = static_cast<std::uint8_t>((values[j] >= lo) & (values[j] <= hi));
          flags[j] = inside;
          all_inside &= inside;
        }
        if (!all_inside) {
          for (std::size_t j = 0; j < len; ++j)
            if (!flags[j]) flags[j] = within_bounds(values[j], bounds, tolerance);
        }
        for (std::size_t j = 0; j < len; ++j) feasible[first + j] &= flags[j];
      }
      double* owned = scratch.data();
      for (const auto& source : sources) {
        const double* from = source.column->data() + first;
        const std::uint32_t p = positions.find(source.index);
        if (!source.inverted) {
          pointers[p] = from;
          continue;
        }
        for (std::size_t j = 0; j < len; ++j) owned[j] = 1.0 - from[j];
        pointers[p] = owned;
        owned += block;
      }
      if (elsewhere(objective)) {
        std::copy_n(objective_elsewhere.data() + first, len, obj.data() + first);
      } else {
        objective.evaluate_columns(positions, pointers, len, std::span<double>(obj).subspan(first, len));
      }
      std::size_t k = 0;
      for (const auto& [name, c] : constraints) {
        if (elsewhere(c.lhs)) {
          std::copy_n(lhs_elsewhere[k].data() + first, len, lhs.data());
        } else {
          c.lhs.evaluate_columns(positions, pointers, len, lhs);
        }
        FlagList& flags = constraint_flags[k++];
        for (std::size_t j = 0; j < len; ++j) {
          const bool holds = holds_with_tolerance(c.comparator, lhs[j], c.rhs, tolerance);
          flags[first + j] = holds;
          feasible[first + j] &= static_cast<std::uint8_t>(holds);
        }
      }
    }
  };
  if (n > 0) run_in_parallel(n, run_blocks);

  FlagMap variable_bounds;
  variable_bounds.reserve(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k)
    variable_bounds.emplace(columns.at_position(k).first, std::move(bound_flags[k]));

  // Nothing fails from here on: the solution changes only now.
  FlagMap constraint_map;
  constraint_map.reserve(constraints.size());
  std::size_t k = 0;
  for (const auto& [name, c] : constraints) constraint_map.emplace(name, std::move(constraint_flags[k++]));
  solution.obj_values = std::move(obj);
  solution.feasible = std::move(feasible);
  solution.constraints = std::move(constraint_map);
  solution.variable_bounds = std::move(variable_bounds);
  return {};
}

Result<Solution> Model::evaluate(const Solution& solution, std::optional<double> tol) const {
  Solution result;
  result.samples = solution.samples;
  result.counts = solution.counts;
  result.raw_energies = solution.raw_energies;
  result.timing = solution.timing;
  result.sense = solution.sense;
  OV_TRY(evaluate_into(result, tol));
  return result;
}

}  // namespace ov::core
