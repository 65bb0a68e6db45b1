// The LP reader: LP text into a model over an environment of its own.
//
// Lines (split at line feeds, trimmed of Unicode white space, empty ones
// skipped) are sorted into sections by header lines, compared whole after
// full upper-casing:
//   MIN MINIMUM MINIMIZE / MAX MAXIMUM MAXIMIZE   the objective and the sense
//   ST S.T. SUCH THAT SUBJECT TO                  constraints
//   BOUND BOUNDS                                  bounds
//   GEN GENERAL GENERALS INTEGERS / BIN BINARY BINARIES   integer lists
//   SEMI SEMIS SEMI-CONTINUOUS                    accepted only when empty
//   END                                           nothing after it is read
// SOS, G.C., SCENARIO, USER CUTS, MULTI-OBJECTIVES, LAZY CONSTRAINTS, GENERAL
// CONSTRAINT(S) and any line ending in ":" are refused. A backslash starts a
// comment; a whole-line comment holding "PROBLEM NAME" names the model with
// all of it after the first colon. Before the first header only blank and
// comment lines may stand ("Unexpected content before first section: {}");
// a leading byte-order mark is dropped.
//
// A section's text is read when the next header ends it, and a text left
// without an END line is refused. Constraints may span lines up to the line
// that completes their comparison; "name:" is optional. An unmatched closing
// bracket in an expression quotes the constraint's line, or the objective's
// text as its lines read, joined, with the label that opens it. Right-hand sides and
// bound values are value numbers (util/number_reader.hpp); NaN is refused.
// Bounds: "x free", "x <= u", "x >= l", "l <= x <= u", "x = v"; the name
// stands first in a one-sided line ("5 <= x" is refused: "invalid bound value
// 'x': 5 <= x"); an infinite value is an unbounded side (+inf below and -inf
// above are refused).
// Variables are created in ascending byte order of their names: binary
// (bounds only 0 and 1), general (whole bounds, lower 0 by default) or real
// (lower 0 by default, upper unbounded).
//
// Every failure is a CoreError value: Translation with the texts below, or
// the core's own errors (names, bounds, constraint names) passed on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/environment.hpp"
#include "core/sense.hpp"
#include "core/tolerance.hpp"
#include "error/result.hpp"
#include "formats/lp/lp_term.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::formats {

struct LpConstraint {
  std::optional<std::string> name;
  // The left-hand side: tokens [first, first + count) of the sections'
  // constraint tokens, which all rows share to spare an allocation each.
  std::size_t first = 0;
  std::size_t count = 0;
  double rhs = 0.0;
  core::Comparator comparator = core::Comparator::Eq;
};

// What the sections say of one name: its bounds as written (NotGiven sides
// take the kind's default) and the integer lists holding it.
struct LpNameUse {
  core::LazyBound lower;
  core::LazyBound upper;
  bool general = false;
  bool binary = false;
};

// What the sections of an LP text hold, before any variable exists.
struct LpSections {
  std::optional<std::string> name;
  core::Sense sense = core::Sense::Min;
  LpTokens objective;
  bool objective_taken = false;
  std::vector<LpConstraint> constraints;
  LpTokens constraint_tokens;
  LpNames names;               // every variable mentioned anywhere
  std::vector<LpNameUse> uses;  // by name number
};

Result<LpSections> parse_lp_sections(std::string_view text);

// Whether a trimmed line without comment is a header (or refused as one).
bool is_lp_header(std::string_view line);

// The model of an LP text, named "unnamed" without a problem-name comment.
Result<core::Model> read_lp(std::string_view text);

}  // namespace ov::formats
