// Dense QUBO matrices to and from models, on plain buffers (the Python layer
// hands NumPy buffers in and copies the result out).
//
// build_qubo_model: a flat n*n buffer (row-major; a column-major buffer holds
// the transpose, which builds the same model) into a Min model over a new
// environment: one variable per row, named by the caller or "x_{i}", of one
// vtype with its default bounds; objective offset + sum Q[i][i] x_i +
// sum_{i<j} (Q[i][j] + Q[j][i]) x_i x_j, pairs summing to exactly zero left
// out, NaN kept. Errors: VariableNames (wrong number of names), then the
// environment's errors for the first refused name.
//
// extract_qubo: an unconstrained Min model, at most quadratic, over Binary or
// Spin variables, as the symmetric matrix over every variable of its
// environment in insertion order: (i, i) the linear coefficient, (i, j) and
// (j, i) half the pair's. A term of an InvertedBinary variable counts as
// 1 - x on its binary twin (so its own row and column stay zero). Errors, in
// this order (check_unconstrained_quadratic_min below first): InvalidInversion
// for an inverted binary without twin; Vtype "model's variables must be a
// single vtype", "model's vtype must be binary or spin"; VariableNotExisting
// for a variable deleted through another model. A model without any variable
// term has the vtype Binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "error/result.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::formats {

struct Qubo {
  std::string name;
  std::vector<double> matrix;  // size * size, row-major
  std::vector<std::string> variable_names;
  std::size_t size = 0;
  double offset = 0.0;
  core::Vtype vtype = core::Vtype::Binary;
};

// The text of the ValueError for a matrix that is not square,
// "QUBO matrix must be square, is {rows}x{cols}", or nothing.
std::optional<std::string> qubo_shape_error(std::size_t rows, std::size_t cols);

// Precondition: matrix.size() == n * n (checked: a fault otherwise).
Result<core::Model> build_qubo_model(std::span<const double> matrix, std::size_t n, double offset,
                                     std::optional<std::span<const std::string>> variable_names,
                                     std::optional<std::string> name, core::Vtype vtype);
// The same for int64 entries, each converted to the nearest float, and each
// pair's two entries summed exactly before their sum is rounded once.
Result<core::Model> build_qubo_model(std::span<const std::int64_t> matrix, std::size_t n,
                                     double offset,
                                     std::optional<std::span<const std::string>> variable_names,
                                     std::optional<std::string> name, core::Vtype vtype);

Result<Qubo> extract_qubo(const core::Model& model);

// The checks shared with the BQM extraction, in this order: an expression of
// another environment than the model's (DifferentEnvironments,
// Model::check_own_environment: both read the objective's indices through
// the model's environment), a non-zero (or NaN) higher-order objective term
// (ModelNotQuadratic), a constraint (ModelNotUnconstrained), the sense Max
// (ModelSenseNotMinimize).
Status check_unconstrained_quadratic_min(const core::Model& model);

}  // namespace ov::formats
