// The MPS writer: a model as MPS text that the reader (mps_reader.hpp) reads
// back to an equal model.
//
// Layout: the fixed field positions of the classic format for everything the
// writer supplies (keywords, row types, the set names RHS1 and BND1, marker
// lines); names and numbers are written whole and shift the fields behind
// them. Lines end in "\n", except the last, "ENDATA".
//  - NAME with the model name; OBJSENSE with " MAX" or " MIN", always.
//  - ROWS: the objective row "OBJ" (or the first of OBJ1, OBJ2, ... that no
//    constraint is named, so no constraint takes its place on reading), then
//    one row per constraint in collection order (a constraint without a name
//    is "C" and its position).
//  - COLUMNS: one column per variable with a linear term, or with quadratic
//    terms only (then one entry of 0.0 on the objective row, so that the
//    variable exists on reading), in byte order of the names; entries
//    objective first, then constraints in collection order. Each run of
//    consecutive Integer columns stands between INTORG and INTEND markers.
//  - RHS: every constraint, also a zero one, its right-hand side less a
//    constant left on its lhs; the objective constant, negated,
//    on the objective row when it is not zero.
//  - BOUNDS, in the order of the model's used variables: BV for Binary; for
//    Integer FR, MI+UI, LI, FX (equal sides) or LI+UI; for Real FR, MI+UP,
//    nothing (lower 0, no upper), UP, LO, or LO+UP.
//  - QUADOBJ: one triangle of Q in 1/2 x'Qx (squares with twice their
//    coefficient), in term order; QCMATRIX blocks per constraint with
//    quadratic terms, in byte order of the row names, the whole symmetric Q
//    of x'Qx (products split in two halves).
//
// Errors, all CoreError::Translation unless said, first one met in this order:
//  0. an expression of another environment than the model's
//     (DifferentEnvironments, Model::check_own_environment): its indices
//     would be named through the model's environment;
//  1. a model name with a line break;
//  2. a constraint name with white space ("MPS files cannot contain
//     constraint names with white space: '{name}'", as the LP writer says
//     it) or with "MARKER" (a column line naming it would read as a marker
//     line);
//  3. an InvertedBinary or Spin variable anywhere in the environment, in
//     environment order ("MPS files cannot contain variables of type {}");
//  4. the objective's terms, then each constraint's in collection order, in
//     term order: a term of three or more variables ("MPS files cannot
//     contain higher-order objective terms", "... constraint terms"), a NaN
//     or infinite coefficient or objective constant, an objective square's
//     coefficient too large to be written doubled in QUADOBJ (beyond
//     DBL_MAX / 2: "MPS files cannot contain coefficients too large to be
//     written doubled in row {objective row}"), a variable that no
//     longer exists (VariableNotExisting), a variable name outside the
//     variable-name rules, at its first use (decoded environments may hold
//     one: "MPS files cannot contain the variable name {debug-quoted}");
//  5. a NaN right-hand side (after that subtraction), in collection order; a
//     NaN bound.
#pragma once

#include <string>

#include "error/result.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::formats {

// Number text of MPS files: a value equal to its truncation with one decimal
// and every digit of its exact value ("3.0", "-0.0", "99999999999999991611392.0"
// for the float nearest 1e23), any other finite value in the shortest
// positional digits that read back the same ("0.1", "0.0000001", never an
// exponent); "NaN", "inf", "-inf".
void append_mps_number(std::string& out, double x);
std::string format_mps_number(double x);

// The MPS text of a model. The caller holds the model's read lock; the
// environment's read lock is held while the text is built.
Result<std::string> write_mps(const core::Model& model);

}  // namespace ov::formats
