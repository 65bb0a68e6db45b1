/*
 * Joins solutions over the same variables into one by appending each later solution's columns,
 * counts, optional per-sample lists, flag lists and timing onto the first. The first solution is
 * moved into the result and serves as the accumulator. The flag names every solution holds are
 * gathered before that move, and the helpers then append only those names. A list that any
 * solution lacks is dropped and never comes back. Sense, names and column kinds are checked as
 * each later solution is reached, and an error discards the partly joined result.
 */
#include "core/solution_merge.hpp"

#include <algorithm>
#include <string>

namespace ov::core {

std::string_view column_kind_text(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Binary: return "binary";
    case ColumnKind::Spin: return "spin";
    case ColumnKind::Integer: return "integer";
    case ColumnKind::Real: return "real";
  }
  // Reached only for a value outside the four enumerators, which then reads as "real".
  return "real";
}

namespace {

// Sorted so that two solutions with the same names in different column orders compare equal.
std::vector<std::string> sorted_names(const SampleColumns& columns) {
  std::vector<std::string> names = sample_variable_names(columns);
  std::sort(names.begin(), names.end());
  return names;
}

template <class T>
void append(std::vector<T>& into, const std::vector<T>& from) {
  into.insert(into.end(), from.begin(), from.end());
}

template <class T>
void append_or_drop(std::optional<std::vector<T>>& into, const std::optional<std::vector<T>>& from) {
  // Once one solution lacks the list, the result drops it for good: a later present list finds
  // `into` empty and is not appended, since the earlier samples would have no entries.
  if (!from) {
    into.reset();
  } else if (into) {
    append(*into, *from);
  }
}

// The names of the first map that every other solution's map holds too.
FlagMap common_flags(std::vector<Solution>& solutions, FlagMap Solution::*map) {
  FlagMap out;
  FlagMap& first = solutions.front().*map;
  // Moves each kept list out of the first solution's map. merge_solutions replaces that map right
  // afterwards, so its emptied entries are never read.
  for (auto it = first.begin(); it != first.end(); ++it) {
    bool everywhere = true;
    for (std::size_t i = 1; i < solutions.size() && everywhere; ++i) {
      everywhere = (solutions[i].*map).find_ptr(it->first) != nullptr;
    }
    if (everywhere) out.insert({it->first, std::move(it.value())});
  }
  return out;
}

Status join_columns(SampleColumns& joined, const SampleColumns& later) {
  for (const auto& [name, column] : later) {
    const auto position = joined.index_of(name);
    // The position exists because merge_solutions has already checked that both solutions hold the
    // same set of names; it may differ from the later column's own position.
    SampleColumn& into = joined.map_mut().value_at_position(*position);
    // An empty later column (a solution with no samples) adds nothing, so its kind is not
    // compared.
    if (column.values.empty()) continue;
    if (column.kind != into.kind) return CoreError(ErrorKind::Dtype, std::string(column_kind_text(column.kind)));
    append(into.values, column.values);
  }
  return {};
}

// `joined` holds only names that `later` holds too.
void append_flags(FlagMap& joined, const FlagMap& later) {
  for (auto it = joined.begin(); it != joined.end(); ++it) append(it.value(), *later.find_ptr(it->first));
}

void join_timing(std::optional<Timing>& joined, const std::optional<Timing>& later) {
  if (!later) {
    joined.reset();
    return;
  }
  if (!joined) return;
  // Start and end stay the first solution's; only the totals add up.
  joined->total = later->total + joined->total;
  for (const auto& [name, durations] : later->timings) append(joined->timings[name], durations);
}

}  // namespace

Result<Solution> merge_solutions(std::vector<Solution> solutions) {
  // Every solution, the first included, is checked before any part of one is moved.
  for (const Solution& s : solutions) OV_TRY(s.check_lengths());
  // Flag lists must cover every sample, so only names every solution holds
  // are joined; they are gathered before the first solution becomes the
  // joined one.
  FlagMap constraints = common_flags(solutions, &Solution::constraints);
  FlagMap bounds = common_flags(solutions, &Solution::variable_bounds);

  // For a first solution of 3 samples and a later one of 2, each column and the counts end with 5
  // entries, the later samples after the first's.
  Solution joined = std::move(solutions.front());
  joined.constraints = std::move(constraints);
  joined.variable_bounds = std::move(bounds);
  const std::vector<std::string> names = sorted_names(joined.samples);
  for (std::size_t i = 1; i < solutions.size(); ++i) {
    Solution later = std::move(solutions[i]);
    // Always compared with the first solution's sense, which joined keeps throughout.
    if (later.sense != joined.sense) {
      return CoreError(ErrorKind::UnsupportedOperation, "solutions with different sense cannot be merged.");
    }
    if (sorted_names(later.samples) != names) {
      return CoreError(ErrorKind::UnsupportedOperation, "solutions with different variables cannot be merged.");
    }
    OV_TRY(join_columns(joined.samples, later.samples));
    append_flags(joined.constraints, later.constraints);
    append_flags(joined.variable_bounds, later.variable_bounds);
    append(joined.counts, later.counts);
    append_or_drop(joined.raw_energies, later.raw_energies);
    append_or_drop(joined.obj_values, later.obj_values);
    append_or_drop(joined.feasible, later.feasible);
    join_timing(joined.timing, later.timing);
  }
  return joined;
}

}  // namespace ov::core
