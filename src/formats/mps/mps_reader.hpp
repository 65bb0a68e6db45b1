// The MPS reader: free-format MPS text into a model over an environment of
// its own. Every line is split into fields at Unicode white space; column
// positions play no role, so names cannot hold white space.
//
// A leading byte-order mark is dropped. Lines are cut at line feeds (a
// carriage return before one goes with it) and trimmed; empty lines and lines
// starting with "*" are skipped anywhere. The header test comes first on
// every line, also after ENDATA:
//  - RHS, ROWS, BOUND(S), COLUMNS, QUADOBJ, ENDATA: the whole line, in any
//    letter case (full upper-casing);
//  - NAME, OBJSENSE, QCMATRIX: an unindented line whose first field is the
//    keyword in any letter case. NAME takes the rest of its line as the model
//    name when there is one; OBJSENSE takes a second field written MAX,
//    MAXIMIZE, MIN or MINIMIZE, after which its data lines are ignored;
//    QCMATRIX needs the constraint name as second field;
//  - sections this reader does not support (RANGES, SOS, INDICATORS, ...):
//    a line holding the keyword alone, or an unindented line starting with
//    it, is refused ("Unsupported section: {}"; after RHS the text is
//    "Invalid RHS line: {}", as a RANGES line there always read).
// Any other line is a data line of the current section; in ENDATA one ends
// the reading. Row types are the first character of field 1 (N L G E, either
// case); "MARKER" in field 2 of a COLUMNS line makes a marker line, opening
// integer columns with INTORG and closing them with INTEND in field 3 (all
// case-sensitive). Repeated (column, row) pairs and RHS values keep the
// later value; what rows never declared in ROWS hold is dropped, so is a
// coefficient on an N row other than the objective (the first N row).
//
// Numbers follow util/number_reader.hpp. NaN is refused everywhere, an
// infinite coefficient too (COLUMNS, QUADOBJ, QCMATRIX); an infinite bound
// value is an unbounded side, refused where it would be +inf below or -inf
// above. BOUNDS: LO UP FX FR MI PL BV LI UI (either case); UP never moves
// the lower side, also for a negative value.
//
// Building: one variable per column named in COLUMNS, in ascending byte
// order of the names: a BV column is Binary (bounds only 0 and 1, or
// unbounded sides), an integer column Binary when its bounds are exactly
// [0, 1] and otherwise Integer (whole bounds, within 2^-52), the others Real.
// The objective is the N row's terms, QUADOBJ read as one triangle of Q in
// 1/2 x'Qx (diagonal halved, entries never merged), minus the N row's RHS;
// each L, G, E row one constraint (<=, >=, ==) with its QCMATRIX entries as
// they stand, in ROWS order.
//
// Errors: CoreError::Translation with the texts of mps_reader.cpp, first
// error met in file order (whole-file checks after the parse); then the
// core's errors passed on unchanged: VariableNameInvalid (column names),
// InvalidBounds, VariableNotExisting (a quadratic entry on a name that no
// COLUMNS line named), ConstraintNameInvalid (row names).
#pragma once

#include <string_view>

#include "error/result.hpp"
#include "formats/mps/mps_data.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::formats {

// The record of a text; every syntax error is found here.
Result<MpsData> parse_mps(std::string_view text);

// The model of a record: the checks that need the whole file.
Result<core::Model> build_mps_model(MpsData data);

// parse_mps, then build_mps_model. The model is named "unnamed" without a
// NAME.
Result<core::Model> read_mps(std::string_view text);

}  // namespace ov::formats
