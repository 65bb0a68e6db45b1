/*
 * Holds sampled solutions as named columns of doubles tagged with a column kind, converting
 * incoming Binary, Spin or Integer values under a resolved tolerance while Real values are stored
 * as given. A Solution keeps its per-sample lists (counts, raw energies, objective values,
 * feasibility, constraint and bound flags) parallel to the columns; the length checks compare each
 * with num_samples, and filter, sample_as_solution and aggregate cut every list by the same rows.
 * Duplicates are merged by folding each row into a keyed hash with SampleHashes, then confirming
 * equal hashes bit by bit with identity_bits, which the hashing mirrors for NaN and missing
 * values.
 */
#include "core/solution.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/tolerance.hpp"
#include "fault/fault.hpp"
#include "util/float_text.hpp"
#include "util/hash.hpp"
#include "util/plain_text.hpp"

namespace ov::core {

// InvertedBinary yields none: only the four other vtypes have a column kind of their own.
std::optional<ColumnKind> column_kind_of(Vtype vtype) {
  switch (vtype) {
    case Vtype::Binary: return ColumnKind::Binary;
    case Vtype::Spin: return ColumnKind::Spin;
    case Vtype::Integer: return ColumnKind::Integer;
    case Vtype::Real: return ColumnKind::Real;
    case Vtype::InvertedBinary: break;
  }
  return std::nullopt;
}

namespace {

std::string decimal(std::uint64_t v) { return std::to_string(v); }

// Keeps the entries at positions whose mask entry is set, over the positions
// below the shorter of the two lengths.
template <typename T>
std::vector<T> reduce_by_mask(const std::vector<T>& list, std::span<const std::uint8_t> mask) {
  std::vector<T> out;
  // A list of four entries with mask {1, 0, 1} keeps entries 0 and 2; entry 3 has no mask entry
  // and is dropped, unlike in compact.
  const std::size_t n = std::min(list.size(), mask.size());
  for (std::size_t i = 0; i < n; ++i)
    if (mask[i]) out.push_back(list[i]);
  return out;
}

// In-place removal of the positions whose `drop` entry is set; positions at
// or past the end of `drop` stay.
template <typename T>
void compact(std::vector<T>& list, const std::vector<std::uint8_t>& drop) {
  // A stable single pass with w trailing r: {a, b, c, d} with drop {0, 1} becomes {a, c, d}.
  std::size_t w = 0;
  for (std::size_t r = 0; r < list.size(); ++r) {
    if (r < drop.size() && drop[r]) continue;
    if (w != r) list[w] = std::move(list[r]);
    ++w;
  }
  list.resize(w);
}

// The bits that decide sample identity: all NaNs are one value, 0.0 and -0.0
// differ.
constexpr std::uint64_t kCanonicalNaN = 0x7ff8000000000000ULL;
// Stands for a value missing from a short column; no stored float maps to it.
constexpr std::uint64_t kMissingValue = 0x7ff4000000000001ULL;

// A position past a short column yields kMissingValue, so a missing value equals only another
// missing one; comparing raw bits keeps 0.0 and -0.0 apart.
std::uint64_t identity_bits(const std::vector<double>& values, std::size_t i) {
  if (i >= values.size()) return kMissingValue;
  const double v = values[i];
  return std::isnan(v) ? kCanonicalNaN : std::bit_cast<std::uint64_t>(v);
}

}  // namespace

std::string_view sense_text(Sense s) { return s == Sense::Max ? "Maximize" : "Minimize"; }

std::string_view value_source_text(ValueSource v) {
  return v == ValueSource::Obj ? "obj_values" : "raw_energies";
}

// ---- values and columns ----

void SampleValue::write_text(std::string& out) const {
  // Only Real values go through the real-number text; every other kind prints integer_ as a
  // decimal.
  if (kind_ == ColumnKind::Real) {
    util::append_real_value_text(out, real_);
  } else {
    util::append_decimal(out, integer_);
  }
}

std::string SampleValue::text() const {
  std::string out;
  write_text(out);
  return out;
}

std::optional<SampleValue> SampleColumn::try_value_at(std::size_t sample) const {
  if (sample >= values.size()) return std::nullopt;
  const double v = values[sample];
  // The ranges in which the typed read is defined; NaN fits none but Real.
  switch (kind) {
    case ColumnKind::Binary:
      // The casts truncate toward zero, so each open interval holds exactly the values whose cast
      // fits the target: Binary 255.5 reads as 255 and -0.5 as 0, while 256.0 gives none.
      if (v > -1.0 && v < 256.0) return SampleValue::binary(static_cast<std::uint8_t>(v));
      break;
    case ColumnKind::Spin:
      if (v > -129.0 && v < 128.0) return SampleValue::spin(static_cast<std::int8_t>(v));
      break;
    case ColumnKind::Integer:
      if (v >= -0x1p63 && v < 0x1p63) return SampleValue::integer(static_cast<std::int64_t>(v));
      break;
    case ColumnKind::Real:
      return SampleValue::real(v);
  }
  return std::nullopt;
}

// Both a sample past the end and a value outside the kind's range end in fault here, rather than
// in an empty result as from try_value_at.
SampleValue SampleColumn::value_at(std::size_t sample) const {
  if (sample >= values.size())
    fault("sample index " + decimal(sample) + " past the end of a column of " +
          decimal(values.size()));
  if (auto v = try_value_at(sample)) return *v;
  fault("stored sample value " + util::number_text(values[sample]) +
        " does not fit its column kind");
}

std::vector<SampleValue> SampleColumn::elements() const {
  std::vector<SampleValue> out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back(value_at(i));
  return out;
}

namespace {

// The stored value of x in a Binary, Spin or Integer column under a resolved
// tolerance, or none when x does not convert.
std::optional<double> converted(ColumnKind kind, double x, double tol) {
  // Non-finite input is refused first. A value is accepted when its distance to the nearest whole
  // number is within the tolerance plus max(1, |x|) times kMachineEpsilon: with tol 1e-6, Binary
  // 0.9999999 becomes 1.0, while 0.5 rounds to 1.0 but lies 0.5 away and gives none.
  if (!std::isfinite(x)) return std::nullopt;
  const double r = std::round(x);
  if (!(std::fabs(x - r) <= tol + std::max(1.0, std::fabs(x)) * kMachineEpsilon))
    return std::nullopt;
  bool fits = false;
  switch (kind) {
    case ColumnKind::Binary: fits = r == 0.0 || r == 1.0; break;
    case ColumnKind::Spin: fits = r == -1.0 || r == 1.0; break;
    case ColumnKind::Integer: fits = r >= -0x1p63 && r < 0x1p63; break;
    case ColumnKind::Real: fits = true; break;
  }
  if (!fits) return std::nullopt;
  return r + 0.0;  // a rounded -0 is stored as 0.0
}

}  // namespace

// Real values are appended unchanged without resolving the tolerance; for other kinds nothing is
// appended on failure, so the column keeps its length.
Status convert_sample_value(SampleColumn& column, double x, std::optional<double> tol) {
  if (column.kind == ColumnKind::Real) {
    column.values.push_back(x);
    return {};
  }
  OV_ASSIGN(const double t, resolve_tolerance(tol));
  const auto r = converted(column.kind, x, t);
  if (!r) return CoreError(ErrorKind::SampleIncompatibleVtype);
  column.values.push_back(*r);
  return {};
}

// Converts in place. On failure the values before the failing one are already rewritten;
// insert_column returns before inserting, so such a vector never becomes a column.
Status convert_sample_values(ColumnKind kind, std::span<double> values, std::optional<double> tol) {
  if (kind == ColumnKind::Real || values.empty()) return {};
  // The tolerance is the same for every value: checking it before the first
  // is checking it for each.
  OV_ASSIGN(const double t, resolve_tolerance(tol));
  // The exact value other than 1.0: -1 for Spin, 0 for Binary. Integer columns have no such pair
  // and always take the general loop.
  const double low = kind == ColumnKind::Spin ? -1.0 : 0.0;
  if (kind != ColumnKind::Integer) {
    // Columns of exact values are the rule: one pass without branches settles
    // them. Adding 0.0 changes only -0, which converts to 0 in any case, so
    // the general loop below reads the same values after a failed pass.
    bool exact = true;
    for (double& x : values) {
      exact &= (x == low) | (x == 1.0);
      x += 0.0;
    }
    // The tolerance was resolved above, so an invalid tolerance is reported even for a column
    // whose values are all exact.
    if (exact) return {};
  }
  for (double& x : values) {
    if (kind != ColumnKind::Integer && (x == low || x == 1.0)) {
      x += 0.0;  // the exact values need no rounding; -0 is stored as 0
      continue;
    }
    // Only inexact Binary or Spin values, and every Integer value, reach the rounding; for example
    // Spin -0.9999999999 under a tolerance of 1e-9 becomes -1.0.
    const auto r = converted(kind, x, t);
    if (!r) return CoreError(ErrorKind::SampleIncompatibleVtype);
    x = *r;
  }
  return {};
}

// Conversion precedes insertion, so a refused value leaves the columns untouched; an existing name
// has its column replaced in place.
Status SampleColumns::insert_column(ColumnKind kind, std::string name,
                                    std::vector<double> values, std::optional<double> tol) {
  OV_TRY(convert_sample_values(kind, values, tol));
  insert(std::move(name), SampleColumn{kind, std::move(values)});
  return {};
}

Status SampleColumns::insert_binary_column(std::string name, std::vector<double> values,
                                           std::optional<double> tol) {
  return insert_column(ColumnKind::Binary, std::move(name), std::move(values), tol);
}
Status SampleColumns::insert_spin_column(std::string name, std::vector<double> values,
                                         std::optional<double> tol) {
  return insert_column(ColumnKind::Spin, std::move(name), std::move(values), tol);
}
Status SampleColumns::insert_integer_column(std::string name, std::vector<double> values,
                                            std::optional<double> tol) {
  return insert_column(ColumnKind::Integer, std::move(name), std::move(values), tol);
}
void SampleColumns::insert_real_column(std::string name, std::vector<double> values) {
  insert(std::move(name), SampleColumn{ColumnKind::Real, std::move(values)});
}

// An existing name keeps its position and hands back the replaced column; a new name goes last.
// With columns a, b: inserting b returns {1, old b}, then inserting c returns {2, none}.
std::pair<std::size_t, std::optional<SampleColumn>> SampleColumns::insert(std::string name,
                                                                          SampleColumn column) {
  auto it = map_.find(name);
  if (it != map_.end()) {
    SampleColumn previous = std::move(it.value());
    it.value() = std::move(column);
    return {static_cast<std::size_t>(it - map_.begin()), std::move(previous)};
  }
  map_.emplace(std::move(name), std::move(column));
  return {map_.size() - 1, std::nullopt};
}

// None when the name is absent; otherwise the stored name and the column, moved out before the
// entry is erased.
std::optional<std::pair<std::string, SampleColumn>> SampleColumns::remove(std::string_view name) {
  auto it = map_.find(name);
  if (it == map_.end()) return std::nullopt;
  std::pair<std::string, SampleColumn> out{it->first, std::move(it.value())};
  map_.erase(it);
  return out;
}

// For two or more names the map is rebuilt once from the survivors in iteration order, instead of
// one erase per name; absent or repeated names change nothing.
void SampleColumns::remove_all(std::span<const std::string> names) {
  if (names.size() < 2) {
    for (const std::string& name : names) remove(name);
    return;
  }
  util::IndexSet<std::string> gone;
  gone.reserve(names.size());
  for (const std::string& name : names) gone.insert(name);
  Map kept;
  kept.reserve(map_.size());
  for (auto it = map_.begin(); it != map_.end(); ++it) {
    if (!gone.contains(it->first)) kept.emplace(it->first, std::move(it.value()));
  }
  map_ = std::move(kept);
}

std::optional<std::pair<std::string, SampleColumn>> SampleColumns::pop() {
  if (map_.empty()) return std::nullopt;
  return shift_remove_index(map_.size() - 1);
}

std::pair<std::string, SampleColumn> SampleColumns::shift_remove_index(std::size_t position) {
  if (position >= map_.size())
    fault("column position " + decimal(position) + " past the end of " + decimal(map_.size()));
  auto it = map_.begin() + static_cast<std::ptrdiff_t>(position);
  std::pair<std::string, SampleColumn> out{it->first, std::move(it.value())};
  map_.erase(it);
  return out;
}

std::optional<std::size_t> SampleColumns::index_of(std::string_view name) const {
  const auto pos = map_.index_of(name);
  if (pos < 0) return std::nullopt;
  return static_cast<std::size_t>(pos);
}

// The raw stored double, unchecked for its kind; an unknown name or a sample past the column's end
// faults.
double SampleColumns::value(std::string_view name, std::size_t sample) const {
  const SampleColumn* column = map_.find_ptr(name);
  if (!column) fault("no sample column named " + std::string(name));
  if (sample >= column->size())
    fault("sample index " + decimal(sample) + " past the end of column " + std::string(name));
  return column->values[sample];
}

std::vector<std::string> sample_variable_names(const SampleColumns& columns) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const auto& [name, column] : columns) names.push_back(name);
  return names;
}

// ---- solutions ----

Solution Solution::without_samples() const {
  // Keeps every per-sample list, flags, timing and sense but no columns, so num_samples of the
  // result falls back to the length of counts.
  return Solution{SampleColumns{}, counts,      raw_energies, obj_values, feasible,
                  constraints,     variable_bounds, timing,   sense};
}

// Otherwise the first column's length stands for all, and check_sample_lengths holds every other
// list to it. No columns and five counts give 5.
std::size_t Solution::num_samples() const {
  // Samples over no variables are there all the same: their counts say how many.
  return samples.empty() ? counts.size() : samples.at_position(0).second.size();
}

namespace {

CoreError wrong_length(const std::string& what, std::size_t len, std::size_t n) {
  return CoreError(ErrorKind::SampleIncorrectLength,
                   what + " has " + decimal(len) + " entries, expected " + decimal(n));
}

}  // namespace

// Checks columns in order, then counts, then raw_energies when present, and returns the first
// mismatch.
Status Solution::check_sample_lengths() const {
  const std::size_t n = num_samples();
  for (const auto& [name, column] : samples)
    if (column.size() != n) return wrong_length("column '" + name + "'", column.size(), n);
  if (counts.size() != n) return wrong_length("counts", counts.size(), n);
  if (raw_energies && raw_energies->size() != n)
    return wrong_length("raw_energies", raw_energies->size(), n);
  return {};
}

// Builds a one-sample solution. Each list is checked on its own, so a short list yields
// IndexOutOfBounds with that list's length; absent optional lists stay absent.
Result<Solution> Solution::sample_as_solution(std::size_t row) const {
  auto past = [row](std::size_t len) {
    return CoreError(ErrorKind::IndexOutOfBounds, decimal(row) + ", is " + decimal(len));
  };
  Solution out;
  out.samples.map_mut().reserve(samples.size());
  for (const auto& [name, column] : samples) {
    if (row >= column.size()) return past(column.size());
    out.samples.insert(name, SampleColumn{column.kind, {column.values[row]}});
  }
  if (row >= counts.size()) return past(counts.size());
  out.counts = {counts[row]};
  auto one = [&](const auto& list, auto& into) -> Status {
    if (!list) return {};
    if (row >= list->size()) return past(list->size());
    into.emplace({(*list)[row]});
    return {};
  };
  OV_TRY(one(raw_energies, out.raw_energies));
  OV_TRY(one(obj_values, out.obj_values));
  OV_TRY(one(feasible, out.feasible));
  auto flags = [&](const FlagMap& from, FlagMap& into) -> Status {
    into.reserve(from.size());
    for (const auto& [name, list] : from) {
      if (row >= list.size()) return past(list.size());
      into.emplace(name, FlagList{list[row]});
    }
    return {};
  };
  OV_TRY(flags(constraints, out.constraints));
  OV_TRY(flags(variable_bounds, out.variable_bounds));
  out.timing = timing;
  out.sense = sense;
  return out;
}

Status Solution::check_lengths() const {
  OV_TRY(check_sample_lengths());
  const std::size_t n = num_samples();
  auto wrong = [n](const std::string& what, std::size_t len) { return wrong_length(what, len, n); };
  if (obj_values && obj_values->size() != n) return wrong("obj_values", obj_values->size());
  if (feasible && feasible->size() != n) return wrong("feasible", feasible->size());
  for (const auto& [name, flags] : constraints)
    if (flags.size() != n) return wrong("constraint '" + name + "'", flags.size());
  for (const auto& [name, flags] : variable_bounds)
    if (flags.size() != n) return wrong("bounds of '" + name + "'", flags.size());
  return {};
}

namespace {

Result<SampleValue> checked_value(const SampleColumn& column, std::size_t sample) {
  // A column shorter than the first breaks the length invariant; refuse
  // rather than read past its end.
  if (sample >= column.size())
    return CoreError(ErrorKind::IndexOutOfBounds, decimal(sample) + ", is " + decimal(column.size()));
  return column.value_at(sample);
}

}  // namespace

// The sample is checked before the name is looked up, so an out-of-range sample gives
// IndexOutOfBounds even for an unknown name.
Result<SampleValue> Solution::sample_value_by_name(std::size_t sample,
                                                   std::string_view name) const {
  const std::size_t n = num_samples();
  if (sample >= n) return CoreError(ErrorKind::IndexOutOfBounds, decimal(sample) + ", is " + decimal(n));
  const SampleColumn* column = samples.find(name);
  if (!column) return variable_not_existing(name);
  return checked_value(*column, sample);
}

// A position key checks the sample against num_samples and the position against the column count;
// a VarRef whose name cannot be read passes that error on.
Result<SampleValue> Solution::sample_value(std::size_t sample, const SampleKey& key) const {
  if (const auto* pos = std::get_if<std::size_t>(&key.key)) {
    const std::size_t n = num_samples();
    if (sample >= n)
      return CoreError(ErrorKind::IndexOutOfBounds, decimal(sample) + ", number of samples is " + decimal(n));
    if (*pos >= samples.size())
      return CoreError(ErrorKind::IndexOutOfBounds,
                       decimal(*pos) + ", sample length is " + decimal(samples.size()));
    return checked_value(samples.at_position(*pos).second, sample);
  }
  if (const auto* var = std::get_if<VarRef>(&key.key)) {
    OV_ASSIGN(const std::string name, var->name());
    return sample_value_by_name(sample, name);
  }
  return sample_value_by_name(sample, std::get<std::string>(key.key));
}

// Values follow column order, separated by a comma and a space; a sample past a column's end
// faults through value_at.
void Solution::sample_text(std::size_t sample, std::string& out) const {
  out += '[';
  bool first = true;
  for (const auto& [name, column] : samples) {
    if (!first) out += ", ";
    first = false;
    column.value_at(sample).write_text(out);
  }
  out += ']';
}

std::string Solution::sample_text(std::size_t sample) const {
  std::string out;
  sample_text(sample, out);
  return out;
}

// A mask of any other length than the sample count gives a Computation error; timing and sense are
// copied unchanged.
Result<Solution> Solution::filter(std::span<const std::uint8_t> mask) const {
  if (mask.size() != num_samples())
    return CoreError(ErrorKind::Computation,
                     "The mask's length does not match the number of samples");
  Solution out;
  for (const auto& [name, column] : samples)
    out.samples.insert(name, SampleColumn{column.kind, reduce_by_mask(column.values, mask)});
  out.counts = reduce_by_mask(counts, mask);
  if (raw_energies) out.raw_energies = reduce_by_mask(*raw_energies, mask);
  if (obj_values) out.obj_values = reduce_by_mask(*obj_values, mask);
  if (feasible) out.feasible = reduce_by_mask(*feasible, mask);
  for (const auto& [name, flags] : constraints)
    out.constraints.emplace(name, reduce_by_mask(flags, mask));
  for (const auto& [name, flags] : variable_bounds)
    out.variable_bounds.emplace(name, reduce_by_mask(flags, mask));
  out.timing = timing;
  out.sense = sense;
  return out;
}

// Keys come from HashKeys::fresh when the object is built and every row starts at keys_.k1; each
// fold mixes into the running hash, so the order in which columns are folded changes the result.
SampleHashes::SampleHashes(std::size_t num_samples)
    : keys_(util::HashKeys::fresh()), hashes_(num_samples, keys_.k1) {}

void SampleHashes::fold(std::span<const double> column) { fold_all(std::span(&column, 1)); }

// A span reaching past the hashes faults. NaN is canonicalised as in identity_bits, so rows equal
// there also hash equal.
void SampleHashes::fold_rows(std::size_t first, std::span<const double> values) {
  if (first > hashes_.size() || values.size() > hashes_.size() - first) fault("sample rows past the hashes");
  std::uint64_t* out = hashes_.data() + first;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    const std::uint64_t bits = std::isnan(v) ? kCanonicalNaN : std::bit_cast<std::uint64_t>(v);
    out[i] = util::keyed_mix(out[i] ^ bits, keys_);
  }
}

// Within a block every column is folded in order, so each row sees the columns in the same order
// as a column-at-a-time fold. With at least 4096 samples, block 2048 to 4095 and a column of 3000
// values, rows 2048 to 2999 read the column and 3000 to 4095 fold kMissingValue.
void SampleHashes::fold_all(std::span<const std::span<const double>> columns) {
  // 2048 hashes (16 KiB) and a block of each column fit a core's cache.
  constexpr std::size_t kBlock = 2048;
  const std::size_t n = hashes_.size();
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t end = std::min(n, first + kBlock);
    for (const std::span<const double> column : columns) {
      const std::size_t stored = std::clamp(column.size(), first, end);
      fold_rows(first, column.subspan(first, stored - first));
      for (std::size_t i = stored; i < end; ++i) hashes_[i] = util::keyed_mix(hashes_[i] ^ kMissingValue, keys_);
    }
  }
}

// Mixes another object's hash of the same row into each row's hash; a different number of rows
// faults.
void SampleHashes::fold(const SampleHashes& other) {
  if (other.hashes_.size() != hashes_.size()) fault("sample hashes of another number of samples");
  for (std::size_t i = 0; i < hashes_.size(); ++i) hashes_[i] = util::keyed_mix(hashes_[i] ^ other.hashes_[i], keys_);
}

void Solution::aggregate() {
  // Without columns no two samples are told apart, and none is merged.
  if (samples.empty()) return;
  const std::size_t n = num_samples();
  if (n == 0) return;
  std::vector<std::span<const double>> columns;
  columns.reserve(samples.size());
  for (const auto& [name, column] : samples) columns.emplace_back(column.values);
  SampleHashes hashes(n);
  hashes.fold_all(columns);
  aggregate(hashes);
}

// Merges samples equal in every column into their first occurrence: its count becomes the sum and
// the later rows leave every list. A hash list of another length faults.
void Solution::aggregate(const SampleHashes& row_hash) {
  if (samples.empty()) return;
  const std::size_t n = num_samples();
  if (n == 0) return;
  if (row_hash.size() != n) fault("sample hashes do not match the number of samples");

  // Hashes only narrow the search; this check over every column decides equality, so a hash
  // collision never merges different samples.
  auto same_sample = [&](std::size_t a, std::size_t b) {
    for (const auto& [name, column] : samples)
      if (identity_bits(column.values, a) != identity_bits(column.values, b)) return false;
    return true;
  };

  // First sample of each hash; representatives that share a hash but differ
  // are chained through `next_rep`. The row hashes are keyed and well mixed
  // already, so the table takes them as its own hashes.
  struct AlreadyKeyed {
    std::uint64_t operator()(std::uint64_t hash) const { return hash; }
  };
  constexpr std::size_t kNone = SIZE_MAX;
  util::IndexMap<std::uint64_t, std::size_t, AlreadyKeyed> first_of_hash;
  first_of_hash.reserve(n);
  std::vector<std::size_t> next_rep(n, kNone);
  std::vector<std::size_t> representative(n, kNone);
  bool any_duplicate = false;
  // Example: rows 0, 1, 2 share a hash, row 2 equals row 0 and row 1 differs. Row 1 walks from 0,
  // finds no equal and becomes next_rep[0]; row 2 matches 0 at once and gets representative 0.
  // Representatives are always earlier rows that are not duplicates themselves.
  for (std::size_t i = 0; i < n; ++i) {
    auto [it, inserted] = first_of_hash.try_emplace(row_hash[i], i);
    if (inserted) continue;
    std::size_t rep = it->second;
    std::size_t last = rep;
    while (rep != kNone && !same_sample(rep, i)) {
      last = rep;
      rep = next_rep[rep];
    }
    // No equal representative in the chain: i starts a new one, linked after the chain's last
    // entry.
    if (rep == kNone) {
      next_rep[last] = i;
    } else {
      representative[i] = rep;
      any_duplicate = true;
    }
  }
  if (!any_duplicate) return;

  std::vector<std::uint8_t> drop(n, 0);
  // Counts are added into the earlier representative before any compaction shifts positions:
  // counts {2, 1, 3} with row 2 equal to row 0 become {5, 1}. A duplicate row without a count is
  // skipped.
  for (std::size_t d = 0; d < n; ++d) {
    const std::size_t f = representative[d];
    if (f == kNone) continue;
    drop[d] = 1;
    if (d < counts.size()) counts[f] = add_counts(counts[f], counts[d]);
  }
  // One drop mask for every list keeps them all aligned row by row; timing and sense are
  // untouched.
  compact(counts, drop);
  for (auto it = samples.map_mut().begin(); it != samples.map_mut().end(); ++it)
    compact(it.value().values, drop);
  for (auto it = constraints.begin(); it != constraints.end(); ++it) compact(it.value(), drop);
  for (auto it = variable_bounds.begin(); it != variable_bounds.end(); ++it)
    compact(it.value(), drop);
  if (raw_energies) compact(*raw_energies, drop);
  if (obj_values) compact(*obj_values, drop);
  if (feasible) compact(*feasible, drop);
}

}  // namespace ov::core
