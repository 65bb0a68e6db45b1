// The record between reading MPS text and building its model: what the text
// says of every row and column, with the conventions of the format already
// applied (last value wins, integer columns without bounds are [0, 1], rows
// that ROWS never declared dropped). Column names are kept once, in a table
// whose positions are the column ids used by the other fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/environment.hpp"
#include "core/solution.hpp"
#include "util/index_map.hpp"

namespace ov::formats {

enum class MpsRowType : std::uint8_t { N, L, G, E };

// The bounds of one column as the BOUNDS lines left them; a column's first
// BOUNDS line starts from [0, unbounded).
struct MpsBounds {
  core::Bound lower = core::Bound::of(0.0);
  core::Bound upper = core::Bound::unlimited();
};

// A name met as a column anywhere (COLUMNS, BOUNDS, QUADOBJ, QCMATRIX).
struct MpsColumn {
  // Only names of COLUMNS data lines become variables; marks and bounds of
  // the others create nothing.
  bool in_columns = false;
  bool integer = false;  // between INTORG and INTEND markers, or an LI or UI bound
  bool binary = false;   // a BV bound
  std::optional<MpsBounds> bounds;
};

// A coefficient on one column (an id of MpsData::columns).
struct MpsTerm {
  std::uint32_t column = 0;
  double coefficient = 0.0;
};

// A QUADOBJ or QCMATRIX entry as read: the objective's diagonal already
// halved, never merged with other entries.
struct MpsQuadEntry {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  double coefficient = 0.0;
};

// One constraint row (type L, G or E).
struct MpsRow {
  std::string name;
  MpsRowType type = MpsRowType::E;
  double rhs = 0.0;
  std::vector<MpsTerm> coefficients;    // one per column, in order of first mention
  std::vector<MpsQuadEntry> quadratic;  // its QCMATRIX entries in file order
};

struct MpsData {
  std::optional<std::string> name;
  core::Sense sense = core::Sense::Min;
  util::IndexMap<std::string, MpsColumn> columns;
  // The objective is the first N row of ROWS; only its RHS gives the
  // constant (its negation).
  std::vector<MpsTerm> objective;
  std::vector<MpsQuadEntry> objective_quadratic;
  double objective_rhs = 0.0;
  std::vector<MpsRow> rows;  // the constraint rows in ROWS order
};

}  // namespace ov::formats
