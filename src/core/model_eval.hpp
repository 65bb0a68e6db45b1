// Evaluation on samples: of a model on every sample of a solution (with
// constraint, bound and feasibility flags under the tolerance rule), and of
// one expression on a sample of a solution or on a name-to-value dictionary.
//
// Inverted-binary variables are never read from a column of their own: their
// value is 1 minus the value of their binary counterpart's column. Variables
// that occur only with zero coefficients need no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/expression.hpp"
#include "core/index_positions.hpp"
#include "core/model.hpp"
#include "core/solution.hpp"
#include "error/result.hpp"

namespace ov::core {

// Model::evaluate and Model::evaluate_into (declared in model.hpp) fill
// obj_values, `constraints` (per constraint name), `variable_bounds` (per
// column name) and `feasible`; evaluate copies the solution's columns,
// counts, raw energies, timing and sense into a new solution first. Checks,
// in order: the lengths of columns, counts and raw energies
// (SampleIncorrectLength); the walk of the model's variables
// (VariableNotExisting for a deleted one); every used variable is a column
// (Evaluation "variable '{}' is not contained in sample"); then, per inverted
// binary of the model's environment in walk order, a counterpart
// (InvalidInversion) whose name is a column (VariableNotExisting naming the
// counterpart, as in the evaluation of one expression on a sample); then per
// column its variable (VariableNotExisting) and, at the first sample, the
// tolerance (InvalidTolerance); then the objective and each constraint's lhs
// that belong to another environment, in that order, each evaluated on its
// own by evaluate_on_samples (its variables read by name through its own
// environment, with that function's errors). The bound flags, the objective
// and the constraints are computed column-wise over blocks of samples, each
// block's slice of every column read once while it is in cache.

// The scratch state of evaluating one expression on samples: a position per
// distinct variable of the expression's non-zero terms, one value slot per
// position, and per position the name its value is read under. Its size
// follows the expression, never the environment's next index.
struct DenseSample {
  struct Lookup {
    std::uint32_t index = 0;
    std::string name;       // the counterpart's name for an inverted binary
    bool inverted = false;  // the value is 1 minus the looked-up one
  };
  IndexPositions positions;
  std::vector<double> values;    // by position
  std::vector<Lookup> variables;  // by position

  // Under the environment's read lock. InvalidInversion (the inverted
  // variable's name) for an inverted binary without counterpart, detected
  // before any sample is read; VariableNotExisting (the index) for an index
  // that no longer names a variable.
  static Result<DenseSample> prepare(const Expression& e);
};

// Fills the prepared slots from one sample of the columns (the stored
// floats). VariableNotExisting (the lookup name) for a missing column;
// IndexOutOfBounds for a sample past the end of a column.
Status fill_values_from_solution(DenseSample& dense, const SampleColumns& columns,
                                 std::size_t sample);
// The same from a dictionary; entries naming no variable of the expression
// are ignored.
Status fill_values_from_dict(DenseSample& dense, const SampleDict& dict);

// The expression's value on one sample of a solution.
Result<double> evaluate_sample_view(const Expression& e, const Solution& solution,
                                    std::size_t sample);
// The expression's value on a dictionary sample.
Result<double> evaluate_dict(const Expression& e, const SampleDict& dict);
// The expression's value on every sample of a solution, evaluated
// column-wise; the same values as evaluate_sample_view per sample. With no
// samples no column is looked up.
Result<std::vector<double>> evaluate_on_samples(const Expression& e, const Solution& solution);

}  // namespace ov::core
