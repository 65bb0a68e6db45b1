// Solutions: sets of samples (one typed column of values per variable) with
// what is known about each sample, and the operations shared by every
// producer and consumer of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/environment.hpp"
#include "core/sense.hpp"
#include "core/timing.hpp"
#include "error/result.hpp"
#include "util/index_map.hpp"

namespace ov::core {

// Which per-sample result a statistic reads.
enum class ValueSource : std::uint8_t { Raw = 0, Obj = 1 };

// "raw_energies", "obj_values".
std::string_view value_source_text(ValueSource v);

// The kind of a column and of the values read from it.
enum class ColumnKind : std::uint8_t { Binary = 0, Spin = 1, Integer = 2, Real = 3 };

// The kind of a variable's column: Binary, Spin, Integer and Real by their
// vtype; none for InvertedBinary, whose value follows its counterpart's.
std::optional<ColumnKind> column_kind_of(Vtype vtype);

// One value read from a column, typed by the column's kind.
class SampleValue {
 public:
  static SampleValue binary(std::uint8_t v) { return SampleValue(ColumnKind::Binary, v, 0.0); }
  static SampleValue spin(std::int8_t v) { return SampleValue(ColumnKind::Spin, v, 0.0); }
  static SampleValue integer(std::int64_t v) { return SampleValue(ColumnKind::Integer, v, 0.0); }
  static SampleValue real(double v) { return SampleValue(ColumnKind::Real, 0, v); }

  ColumnKind kind() const { return kind_; }
  // The integer of a Binary, Spin or Integer value (0 for Real).
  std::int64_t as_integer() const { return integer_; }
  // The value as a float, whatever the kind.
  double as_f64() const {
    return kind_ == ColumnKind::Real ? real_ : static_cast<double>(integer_);
  }

  // Integers in decimal; a Real as its shortest positional text, with ".0"
  // appended when it has no ".": 1.0, 2.5, inf.0.
  void write_text(std::string& out) const;
  std::string text() const;

  bool operator==(const SampleValue&) const = default;

 private:
  SampleValue(ColumnKind k, std::int64_t i, double r) : kind_(k), integer_(i), real_(r) {}
  ColumnKind kind_;
  std::int64_t integer_;
  double real_;
};

// The values of one variable over all samples, stored as floats; the kind
// governs conversion on the way in and reading on the way out.
struct SampleColumn {
  ColumnKind kind = ColumnKind::Real;
  std::vector<double> values;

  std::size_t size() const { return values.size(); }
  // The typed value at `sample` (truncated toward zero). An index past the end
  // or a stored value outside the kind's range breaks the column invariant
  // and faults.
  SampleValue value_at(std::size_t sample) const;
  // The typed value, or none when the index is past the end or the stored
  // float does not fit the column's element type.
  std::optional<SampleValue> try_value_at(std::size_t sample) const;
  std::vector<SampleValue> elements() const;
  bool operator==(const SampleColumn&) const = default;
};

// Appends x converted for the column's kind. Real takes x as it is; the
// other kinds resolve tol (InvalidTolerance), round half away from zero,
// require |x - r| <= tol + max(1, |x|) * 2^-52 and r in the kind's range
// (SampleIncompatibleVtype), and store r with -0 as 0.
Status convert_sample_value(SampleColumn& column, double x, std::optional<double> tol);
// The same for every value, in place and in order; on the first failure the
// values are partly converted (the caller drops them).
Status convert_sample_values(ColumnKind kind, std::span<double> values, std::optional<double> tol);

// Sample columns keyed by variable name, in insertion order.
class SampleColumns {
 public:
  using Map = util::IndexMap<std::string, SampleColumn>;

  // Build a column of the kind by converting every value in order; on the
  // first failure the columns are unchanged.
  Status insert_binary_column(std::string name, std::vector<double> values,
                              std::optional<double> tol);
  Status insert_spin_column(std::string name, std::vector<double> values,
                            std::optional<double> tol);
  Status insert_integer_column(std::string name, std::vector<double> values,
                               std::optional<double> tol);
  // Takes the values unchecked.
  void insert_real_column(std::string name, std::vector<double> values);
  Status insert_column(ColumnKind kind, std::string name, std::vector<double> values,
                       std::optional<double> tol);

  // Appends a new name, or replaces an existing name's column in place.
  // Returns the position and the replaced column.
  std::pair<std::size_t, std::optional<SampleColumn>> insert(std::string name,
                                                             SampleColumn column);
  std::optional<std::pair<std::string, SampleColumn>> remove(std::string_view name);
  // Removes every listed name that is a column (the others are skipped),
  // keeping the order of the rest, in one pass over the columns.
  void remove_all(std::span<const std::string> names);
  std::optional<std::pair<std::string, SampleColumn>> pop();
  // Precondition: position < size() (faults otherwise).
  std::pair<std::string, SampleColumn> shift_remove_index(std::size_t position);

  std::optional<std::size_t> index_of(std::string_view name) const;
  const SampleColumn* find(std::string_view name) const { return map_.find_ptr(name); }
  // The stored float; the name must be a column and the index in range
  // (faults otherwise).
  double value(std::string_view name, std::size_t sample) const;

  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }
  const std::pair<std::string, SampleColumn>& at_position(std::size_t pos) const {
    return map_.at_position(pos);
  }
  auto begin() const { return map_.begin(); }
  auto end() const { return map_.end(); }
  const Map& map() const { return map_; }
  // Direct access for the in-place operations of solutions.
  Map& map_mut() { return map_; }

 private:
  Map map_;
};

// Per-sample flags, 1 for true and 0 for false (one byte each, so they copy
// straight into boolean arrays).
using FlagList = std::vector<std::uint8_t>;
// Flags keyed by constraint or variable name. No caller may rely on the
// iteration order.
using FlagMap = util::IndexMap<std::string, FlagList>;

// How a caller names the variable whose value it wants from one sample.
struct SampleKey {
  std::variant<std::size_t, VarRef, std::string> key;
  static SampleKey num(std::size_t position) { return SampleKey{position}; }
  static SampleKey var(VarRef v) { return SampleKey{std::move(v)}; }
  static SampleKey str(std::string name) { return SampleKey{std::move(name)}; }
};

// A sample given as values by variable name.
using SampleDict = util::IndexMap<std::string, double>;

// Per-sample hashes of the values that decide sample identity (bit for bit,
// all NaNs one value), folded in one column at a time with fresh keys. Equal
// samples get equal hashes once every column is folded in exactly once, in
// any column order; a builder that already holds a column in cache folds it
// there instead of reading every column again in Solution::aggregate.
class SampleHashes {
 public:
  explicit SampleHashes(std::size_t num_samples);
  // A column shorter than num_samples reads as a value no float takes
  // past its end.
  void fold(std::span<const double> column);
  // Folds the values of samples [first, first + values.size()) of one
  // column; a caller that folds a column in pieces, in any order of its
  // pieces, folds it once.
  void fold_rows(std::size_t first, std::span<const double> values);
  // Folds every column in turn, as fold would one after the other, a block
  // of samples at a time, so that a block's hashes stay in cache across
  // the columns.
  void fold_all(std::span<const std::span<const double>> columns);
  // Folds in the hashes of other columns of the same samples (gathered on
  // another thread, say); a different number of samples faults.
  void fold(const SampleHashes& other);
  std::size_t size() const { return hashes_.size(); }
  std::uint64_t operator[](std::size_t sample) const { return hashes_[sample]; }

 private:
  util::HashKeys keys_;
  std::vector<std::uint64_t> hashes_;
};

struct Solution {
  SampleColumns samples;
  std::vector<std::uint64_t> counts;
  std::optional<std::vector<double>> raw_energies;
  std::optional<std::vector<double>> obj_values;
  std::optional<FlagList> feasible;
  FlagMap constraints;
  FlagMap variable_bounds;
  std::optional<Timing> timing;
  Sense sense = Sense::Min;

  // No columns, no counts, every optional absent, Min.
  static Solution new_() { return Solution{}; }

  // A copy of everything but the columns, for callers that build the
  // columns of the result themselves.
  Solution without_samples() const;

  // The length of the first column; without columns (samples over no
  // variables) the number of counts.
  std::size_t num_samples() const;

  // Every column, counts, each present optional list and every flag list
  // must hold num_samples() entries; SampleIncorrectLength names the first
  // that does not. Builders call this before handing a solution out.
  Status check_lengths() const;
  // The same for the parts a producer supplies: the columns, counts and raw
  // energies (evaluation replaces the rest).
  Status check_sample_lengths() const;

  Result<SampleValue> sample_value_by_name(std::size_t sample, std::string_view name) const;
  Result<SampleValue> sample_value(std::size_t sample, const SampleKey& key) const;

  // "[v1, v2, ...]" in column order; "[]" without columns.
  void sample_text(std::size_t sample, std::string& out) const;
  std::string sample_text(std::size_t sample) const;

  // The samples whose mask entry is true; Computation when the mask's length
  // differs from the number of samples.
  // A mask entry is true when non-zero.
  Result<Solution> filter(std::span<const std::uint8_t> mask) const;

  // Sample `row` alone: every column, counts, each present per-sample list
  // and every flag list reduced to its entry at `row` (new maps, the column
  // order kept), with the timing and sense copied. IndexOutOfBounds "{row},
  // is {len}" naming the first of those lists that is too short for it.
  Result<Solution> sample_as_solution(std::size_t row) const;

  // Merges samples whose values are identical (bit for bit, all NaNs
  // equal): the first occurrence stays, takes the duplicates' counts
  // (saturating) and keeps its own results; the duplicates are removed.
  // Samples over no variables are never merged.
  void aggregate();
  // The same with the hashes of every column folded in by the caller; hashes
  // of another number of samples fault.
  void aggregate(const SampleHashes& hashes);
};

// The column names in column order.
std::vector<std::string> sample_variable_names(const SampleColumns& columns);

// Saturating addition of counts.
inline std::uint64_t add_counts(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s < a ? UINT64_MAX : s;
}

}  // namespace ov::core
