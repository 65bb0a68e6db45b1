// Binary quadratic models as parallel arrays (sparse, one entry per term,
// quadratic coefficients not halved) to and from models, on plain buffers.
//
// build_bqm_model: a Min model over a new environment, one variable per name
// (index k for the k-th), one vtype with its default bounds; objective
// offset + sum linears[k] x_{linear_indices[k]} + sum quads[k] x_{rows[k]}
// x_{cols[k]}, products by the core's rules (a Binary square is the
// variable, a Spin square 1, (r, c) and (c, r) the same pair). Errors, in
// this order: IndexOutOfBounds "{index}, is {number of names}" for the first
// index not below the number of names (linear indices, then the quadratic
// ones pair by pair), before anything is built; then the environment's
// errors for the first refused name. The arrays of one part must agree in
// length (bqm_length_error, checked by the caller, which raises ValueError).
//
// extract_bqm: an unconstrained Min model (check_unconstrained_quadratic_min
// of qubo.hpp), at most quadratic, over Binary or Spin variables: the
// variables with a term, in order of first occurrence, by position; the
// linear coefficient per position, one (first, second, coefficient) per
// quadratic term in term order. Errors after the shared checks: Vtype
// "vtype is not Vtype.BINARY or Vtype.SPIN" for a term of an InvertedBinary
// variable; Vtype "variables have different vtypes" for two or more vtypes,
// and "vtype is not Vtype.BINARY or Vtype.SPIN" when the one is neither;
// VariableNotExisting for a variable deleted through another model. A model
// without any variable term has the vtype Binary and no variables.
#pragma once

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

struct Bqm {
  double offset = 0.0;
  std::vector<double> linear;  // by position
  std::vector<double> quadratic;
  std::vector<std::uint64_t> first;   // positions, parallel to quadratic
  std::vector<std::uint64_t> second;
  core::Vtype vtype = core::Vtype::Binary;
  std::vector<std::string> names;  // by position
};

// The text of the ValueError for arrays of one part that disagree in
// length, naming both ("BQM arrays linears and linear_indices differ in
// length: 3 and 2"), or nothing.
std::optional<std::string> bqm_length_error(std::size_t linears, std::size_t linear_indices,
                                            std::size_t quads, std::size_t quads_rows,
                                            std::size_t quads_cols);

Result<core::Model> build_bqm_model(std::span<const std::string> names, core::Vtype vtype,
                                    double offset, std::span<const double> linears,
                                    std::span<const std::uint64_t> linear_indices,
                                    std::span<const double> quads,
                                    std::span<const std::uint64_t> quads_rows,
                                    std::span<const std::uint64_t> quads_cols,
                                    std::optional<std::string> name);

Result<Bqm> extract_bqm(const core::Model& model);

}  // namespace ov::formats
