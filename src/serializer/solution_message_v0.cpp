// The version-0 reader of `SerSolution`.
#include <algorithm>
#include <limits>
#include <string>

#include "serializer/envelope.hpp"
#include "serializer/serializer.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"

namespace ov::ser {
namespace {

using core::ColumnKind;
using core::FlagList;
using core::FlagMap;
using core::Solution;
using detail::ColumnPlan;
using detail::ColumnSlot;
using wire::ByteView;
using wire::Reader;
using wire::WireType;

// `SerSolution`, version 0, and its flag elements `OptBoolVec` and `BoolVec`.
struct SolutionV0Field {
  // Field numbers read by decode_solution_message_v0; any other number is skipped rather than
  // refused.
  enum : std::uint32_t {
    num_samples = 1,
    sample_len = 2,
    sample_types = 3,
    bins = 4,
    spins = 5,
    ints = 6,
    reals = 7,
    counts = 8,
    obj_values = 9,
    has_obj_value = 10,
    raw_energies = 11,
    has_raw_energy = 12,
    best_sample_idx = 13,
    timing = 14,
    variable_names = 15,
    constraints = 16,
    variable_bounds = 17,
    sense = 18,
  };
};
// Field 1 of OptBoolVec wraps a BoolVec. An OptBoolVec without field 1 leaves its vector unset,
// and any_missing reports that.
struct OptBoolVecField {
  enum : std::uint32_t { vector = 1 };
};
struct BoolVecField {
  enum : std::uint32_t { values = 1 };
};

// Reads one OptBoolVec element: field 1 `vector` is a BoolVec whose field 1
// `values` holds the flags.
bool read_opt_bool_vec(Reader& r, WireType wt, std::vector<OptBoolVec>& out) {
  OptBoolVec element;
  const bool ok = r.read_message(wt, [&](std::uint32_t field, WireType ft) {
    if (field != OptBoolVecField::vector) return r.skip_field(field, ft);
    if (!element.vector) element.vector.emplace();  // occurrences merge
    // Holds the flags of this one occurrence; they are appended to the merged vector as 1 or 0
    // after the inner message is read.
    std::vector<bool> values;
    const bool inner = r.read_message(ft, [&](std::uint32_t f, WireType t) {
      if (f == BoolVecField::values)
        return r.read_repeated_bool(t, values) || r.context("BoolVec", "values");
      return r.skip_field(f, t);
    });
    for (bool v : values) element.vector->push_back(v ? 1 : 0);
    return inner || r.context("OptBoolVec", "vector");
  });
  // The element is kept only when the whole message was read. An element with no field 1 is still
  // kept, with its vector unset.
  if (ok) out.push_back(std::move(element));
  return ok;
}

// True for an empty list, so a message with no has_* flags counts as having every value.
bool all_set(const std::vector<bool>& flags) {
  return std::all_of(flags.begin(), flags.end(), [](bool b) { return b; });
}

// True when some element lacks field 1; the callers then ignore that whole list.
bool any_missing(const std::vector<OptBoolVec>& elements) {
  return std::any_of(elements.begin(), elements.end(),
                     [](const OptBoolVec& e) { return !e.vector; });
}

// The value list of a kind, and its values as floats.
std::size_t source_size(const SolutionMessageV0& m, ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Binary: return m.bins.size();
    case ColumnKind::Spin: return m.spins.size();
    case ColumnKind::Integer: return m.ints.size();
    case ColumnKind::Real: return m.reals.size();
  }
  return 0;
}

// Position i is not bounds-checked; callers keep it below source_size for the kind.
double source_value(const SolutionMessageV0& m, ColumnKind kind, std::size_t i) {
  switch (kind) {
    case ColumnKind::Binary: return static_cast<double>(m.bins[i]);
    // Spins are stored as uint32 and read back as their int32 bit pattern, so 0xFFFFFFFF becomes
    // -1.
    case ColumnKind::Spin: return static_cast<double>(static_cast<std::int32_t>(m.spins[i]));
    case ColumnKind::Integer: return static_cast<double>(m.ints[i]);
    case ColumnKind::Real: return m.reals[i];
  }
  return 0.0;
}

// Gathers the positions first, first + stride, ... until length values are read. With first 1,
// stride 3 and length 2, it reads positions 1 and 4.
std::vector<double> column_values(const SolutionMessageV0& m, const ColumnSlot& c) {
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(c.length));
  for (std::uint64_t k = 0; k < c.length; ++k)
    values.push_back(source_value(m, c.kind, static_cast<std::size_t>(c.first + k * c.stride)));
  return values;
}

// Which columns of one kind hold a value the kind refuses, found in one pass
// over its list however many columns take from it. Column k takes positions
// k, k + n, k + 2n, ...: it is refused when the last refused position of its
// class modulo n lies at or after k.
class RefusedColumns {
 public:
  RefusedColumns(const SolutionMessageV0& m, ColumnKind kind, std::uint64_t stride,
                 detail::ValueCheck& check)
      : stride_(stride) {
    const std::size_t size = source_size(m, kind);
    // Only positions whose value check.accepts refuses are recorded. Since i rises, each class
    // keeps its largest refused position. last_ is allocated on the first refusal, so a list whose
    // values are all accepted leaves it empty.
    for (std::size_t i = 0; i < size; ++i) {
      if (check.accepts(kind, source_value(m, kind, i))) continue;
      if (last_.empty()) last_.assign(static_cast<std::size_t>(stride), kNone);
      last_[static_cast<std::size_t>(i % stride)] = i;
    }
  }
  // Example with stride 3 and refusals at positions 4 and 7: last_[1] is 7, so columns 1, 4 and 7
  // are refused and column 10 is not. Every column of classes 0 and 2 passes.
  bool refused(std::uint64_t k) const {
    if (last_.empty()) return false;
    const std::uint64_t last = last_[static_cast<std::size_t>(k % stride_)];
    return last != kNone && last >= k;
  }

 private:
  // Marks a class with no refused position.
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t stride_;
  std::vector<std::uint64_t> last_;
};

// Plans the columns, refusing in column order what building them would
// refuse, without building any but a refused one (for its error).
Status plan_columns(const SolutionMessageV0& m, ColumnPlan& plan, Solution& s) {
  // With no samples no column is planned; this also keeps the stride division below from dividing
  // by zero.
  if (m.num_samples == 0) return {};
  // Names and types are paired up to the shorter list; extras on either side are ignored.
  const std::size_t pairs = std::min(m.variable_names.size(), m.sample_types.size());
  // Indexed by sample type, as are next_k and refused, so the types below InvertedBinary must be
  // the four kinds in this order.
  static constexpr const char* kListName[] = {"bins", "spins", "ints", "reals"};
  std::uint64_t next_k[4] = {};
  std::optional<RefusedColumns> refused[4];
  detail::ValueCheck check;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::string_view name = m.variable_names[i];
    const std::uint8_t type = m.sample_types[i];
    // An inverted binary takes no column and no offset in any list.
    if (type == static_cast<std::uint8_t>(SampleType::InvertedBinary)) continue;
    if (type > static_cast<std::uint8_t>(SampleType::InvertedBinary)) {
      return CoreError(ErrorKind::Decoding, "invalid sample type " + std::to_string(type) + " for column '" +
                                                std::string(name) + "'");
    }
    const auto kind = static_cast<ColumnKind>(type);
    const std::size_t len = source_size(m, kind);
    // Rejecting a list shorter than the sample count keeps the stride at 1 or more.
    if (len < m.num_samples) {
      return CoreError(ErrorKind::Decoding, std::string("SerSolution.") + kListName[type] + " holds " +
                                                std::to_string(len) + " values, fewer than the " +
                                                std::to_string(m.num_samples) + " samples");
    }
    ColumnSlot slot;
    slot.kind = kind;
    // Columns of one kind take successive offsets 0, 1, 2, ... into their list, in the order their
    // names appear.
    slot.first = next_k[type]++;
    slot.stride = len / m.num_samples;
    // Counts the positions first, first + stride, ... below len. Example: len 7 with 3 samples
    // gives stride 2, and first 1 gives (7 - 1 - 1) / 2 + 1 = 3 values, at 1, 3 and 5. A first at
    // or past len gives none.
    slot.length = slot.first < len ? (len - 1 - slot.first) / slot.stride + 1 : 0;
    // The stride is the same for every column of a kind, so one scan per kind, made at its first
    // column, serves them all.
    if (!refused[type]) refused[type].emplace(m, kind, slot.stride, check);
    // A refused column is built through insert_column so that its error is the one returned.
    // Columns are visited in order, so the first refused column is the one reported.
    if (refused[type]->refused(slot.first)) {
      OV_TRY(s.samples.insert_column(kind, std::string(name), column_values(m, slot),
                                     std::nullopt));
    }
    plan.add(name, slot);
  }
  return {};
}

// For each position p below `limit`, the number of elements holding more than
// p flags.
std::vector<std::uint64_t> flags_past(const std::vector<OptBoolVec>& elements, std::size_t limit) {
  // The extra slot past[limit] counts elements holding limit or more flags; after the walk it is
  // always 0, and it is popped.
  std::vector<std::uint64_t> past(limit + 1, 0);
  // Every element must have its vector set; callers check any_missing first.
  for (const OptBoolVec& e : elements) ++past[std::min(e.vector->size(), limit)];
  // past[m] counted the elements with exactly min(size, limit) == m flags.
  std::uint64_t longer = 0;
  // Walks from limit down to 0, turning counts into suffix sums. Sizes 2, 3 and 1 with limit 3
  // give counts [0, 1, 1, 1], then [3, 2, 1] after the pop.
  for (std::size_t p = limit + 1; p-- > 0;) {
    const std::uint64_t here = past[p];
    past[p] = longer;
    longer += here;
  }
  past.pop_back();
  return past;
}

// The flag lists the conversion below would make, checked against the number
// of samples before any is made.
Status check_flags(const SolutionMessageV0& m, std::uint64_t samples) {
  // Constraint j gets one flag from each element holding more than j flags, for each j below the
  // first element's size, as append_flags will do. Each such count must equal the sample count.
  if (!m.constraints.empty() && !any_missing(m.constraints)) {
    const auto past = flags_past(m.constraints, m.constraints.front().vector->size());
    for (std::size_t j = 0; j < past.size(); ++j) {
      if (past[j] != samples) {
        return detail::length_disagreement("constraint 'c" + std::to_string(j) + "'", past[j],
                                           samples);
      }
    }
  }
  if (!m.variable_bounds.empty() && !any_missing(m.variable_bounds)) {
    // Positions run over all variable names, so a name that will receive no flags counts as 0 and
    // fails unless there are no samples.
    const auto past = flags_past(m.variable_bounds, m.variable_names.size());
    util::IndexMap<std::string_view, std::uint64_t, util::KeyedHash<std::string>, util::StringEq>
        total;
    // Repeated variable names share one flag list in the conversion, so their counts are summed
    // before the comparison.
    for (std::size_t p = 0; p < past.size(); ++p) total[m.variable_names[p]] += past[p];
    for (const auto& [name, flags] : total) {
      if (flags != samples) {
        return detail::length_disagreement("bounds of '" + std::string(name) + "'", flags,
                                           samples);
      }
    }
  }
  return {};
}

// Pairs each element's flags with `names` in order, up to the shorter.
template <typename Name>
void append_flags(FlagMap& map, const std::vector<OptBoolVec>& elements,
                  const std::vector<Name>& names) {
  for (const OptBoolVec& e : elements) {
    const std::size_t n = std::min(e.vector->size(), names.size());
    for (std::size_t j = 0; j < n; ++j) {
      // Flag j of each element goes to the list of names[j], which is created empty on first use;
      // repeated names collect into one list.
      FlagList* list = map.find_ptr(names[j]);
      if (!list) list = &map.emplace(std::string(names[j]), FlagList{}).first.value();
      list->push_back((*e.vector)[j]);
    }
  }
}

Result<core::Timing> read_timing(ByteView field) {
  // No nested marker in this version: the field is an envelope, or a bare
  // version-0 timing.
  const PayloadView p = decode_versioned_view(field);
  // A V1 tag selects the version-1 timing reader; any other tag reads p.data as version 0.
  if (p.tag == PayloadTag::V1) return decode_timing_v1(p.data);
  return decode_timing_v0(p.data);
}

Result<core::Sense> infer_sense(const Solution& s, std::optional<std::uint64_t> best) {
  // Without a best index, objective values or feasibility flags, the sense defaults to Min.
  if (!best || !s.obj_values || !s.feasible) return core::Sense::Min;
  const auto& obj = *s.obj_values;
  if (*best >= obj.size()) {
    return CoreError(ErrorKind::Decoding, "best_sample_idx " + std::to_string(*best) + " is past the " +
                                              std::to_string(obj.size()) + " objective values");
  }
  const double x = obj[static_cast<std::size_t>(*best)];
  // Only indices present in both obj and feasible are compared.
  const std::size_t n = std::min(obj.size(), s.feasible->size());
  for (std::size_t i = 0; i < n; ++i) {
    // Max is returned when a feasible sample's objective is below the best one's, or is NaN.
    // Example: obj 3, 1, 2, all feasible, with best 0 gives x = 3, and obj[1] = 1 makes the sense
    // Max; with best 1 it stays Min.
    if ((*s.feasible)[i] && !(obj[i] >= x)) return core::Sense::Max;
  }
  return core::Sense::Min;
}

}  // namespace

Result<SolutionMessageV0> decode_solution_message_v0(ByteView bytes) {
  SolutionMessageV0 m;
  Reader r(bytes);
  // Attaches the SerSolution field name as context to a failed read.
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerSolution", field); };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case SolutionV0Field::num_samples: return in(r.read_uint64(wt, m.num_samples), "num_samples");
      case SolutionV0Field::sample_len: return in(r.read_uint32(wt, m.sample_len), "sample_len");
      case SolutionV0Field::sample_types:
        return in(r.read_bytes(wt, m.sample_types), "sample_types");
      case SolutionV0Field::bins: return in(r.read_bytes(wt, m.bins), "bins");
      case SolutionV0Field::spins: return in(r.read_repeated_uint32(wt, m.spins), "spins");
      case SolutionV0Field::ints: return in(r.read_repeated_int64(wt, m.ints), "ints");
      case SolutionV0Field::reals: return in(r.read_repeated_double(wt, m.reals), "reals");
      case SolutionV0Field::counts: return in(r.read_repeated_uint64(wt, m.counts), "counts");
      case SolutionV0Field::obj_values:
        return in(r.read_repeated_double(wt, m.obj_values), "obj_values");
      case SolutionV0Field::has_obj_value:
        return in(r.read_repeated_bool(wt, m.has_obj_value), "has_obj_value");
      case SolutionV0Field::raw_energies:
        return in(r.read_repeated_double(wt, m.raw_energies), "raw_energies");
      case SolutionV0Field::has_raw_energy:
        return in(r.read_repeated_bool(wt, m.has_raw_energy), "has_raw_energy");
      case SolutionV0Field::best_sample_idx: {
        // best_sample_idx, timing and sense go through a temporary into an optional, so their
        // presence is recorded; a later occurrence replaces an earlier one.
        std::uint64_t v;
        if (!in(r.read_uint64(wt, v), "best_sample_idx")) return false;
        m.best_sample_idx = v;
        return true;
      }
      case SolutionV0Field::timing: {
        ByteView v;
        if (!in(r.read_bytes(wt, v), "timing")) return false;
        m.timing = v;
        return true;
      }
      case SolutionV0Field::variable_names:
        return in(r.read_repeated_string(wt, m.variable_names), "variable_names");
      case SolutionV0Field::constraints:
        return in(read_opt_bool_vec(r, wt, m.constraints), "constraints");
      case SolutionV0Field::variable_bounds:
        return in(read_opt_bool_vec(r, wt, m.variable_bounds), "variable_bounds");
      case SolutionV0Field::sense: {
        std::string_view v;
        if (!in(r.read_string(wt, v), "sense")) return false;
        m.sense = v;
        return true;
      }
      default: return r.skip_field(field, wt);
    }
  });
  // On failure the reader's error is returned and the partly filled message is dropped.
  if (!ok) return CoreError::from_decode(r.take_error());
  return m;
}

Result<Solution> solution_from_message_v0(SolutionMessageV0 m) {
  Solution s;
  ColumnPlan plan;
  // Planning runs first, so a bad type, a short list or a refused value fails before anything else
  // is set.
  OV_TRY(plan_columns(m, plan, s));
  s.counts = std::move(m.counts);
  // An empty list cannot stand for the values of samples that exist: it
  // means there are none.
  const std::uint64_t samples = detail::sample_count(plan, m.num_samples, s.counts.size());
  const bool has_samples = samples > 0;
  // Raw energies are kept only when every has_raw_energy flag is set (an empty flag list counts)
  // and the list is not empty while samples exist. With 3 samples and no energies, the field stays
  // unset.
  if (all_set(m.has_raw_energy) && !(has_samples && m.raw_energies.empty())) {
    s.raw_energies = std::move(m.raw_energies);
  }
  if (all_set(m.has_obj_value) && !(has_samples && m.obj_values.empty())) {
    s.obj_values = std::move(m.obj_values);
  }
  std::optional<std::size_t> raw, obj;
  if (s.raw_energies) raw = s.raw_energies->size();
  if (s.obj_values) obj = s.obj_values->size();
  OV_TRY(detail::check_shape(plan, samples, s.counts.size(), raw, obj));
  OV_TRY(check_flags(m, samples));

  // Nothing was built while checking. Every planned column's values were
  // accepted by its kind while planning, and accepted whole numbers convert
  // to themselves: they are stored as they are.
  s.samples = core::SampleColumns();
  // samples was reset just above, so it holds only the planned columns, inserted in plan order.
  s.samples.map_mut().reserve(plan.columns().size());
  for (const auto& [name, slot] : plan.columns())
    s.samples.insert(std::string(name), core::SampleColumn{slot.kind, column_values(m, slot)});
  // Constraint names are c0, c1, ... up to the first element's flag count; flags of later elements
  // past that count are dropped.
  if (!m.constraints.empty() && !any_missing(m.constraints)) {
    std::vector<std::string> names;
    names.reserve(m.constraints.front().vector->size());
    for (std::size_t j = 0; j < m.constraints.front().vector->size(); ++j) {
      std::string name = "c";
      name += std::to_string(j);
      names.push_back(std::move(name));
    }
    append_flags(s.constraints, m.constraints, names);
  }
  if (!m.variable_bounds.empty() && !any_missing(m.variable_bounds)) {
    // Every variable name gets a bound list, empty if no element reaches it, before the flags are
    // appended.
    for (std::string_view name : m.variable_names) {
      if (!s.variable_bounds.find_ptr(name))
        s.variable_bounds.emplace(std::string(name), FlagList{});
    }
    append_flags(s.variable_bounds, m.variable_bounds, m.variable_names);
  }
  // Timing and sense are set after finish_solution; infer_sense reads the feasibility flags and
  // objective values as they stand at that point.
  OV_TRY(detail::finish_solution(s));

  if (m.timing) {
    OV_ASSIGN(s.timing, read_timing(*m.timing));
  }
  if (m.sense) {
    // An explicit sense string wins; otherwise the sense is inferred from best_sample_idx.
    OV_ASSIGN(s.sense, parse_sense(*m.sense));
  } else {
    OV_ASSIGN(s.sense, infer_sense(s, m.best_sample_idx));
  }
  return s;
}

Result<Solution> decode_solution_v0(ByteView bytes) {
  OV_ASSIGN(SolutionMessageV0 m, decode_solution_message_v0(bytes));
  return solution_from_message_v0(std::move(m));
}

}  // namespace ov::ser
