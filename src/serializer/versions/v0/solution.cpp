/*
 * Reads a version-0 `SerSolution` into `core::Solution` in two steps. decode_solution_message_v0
 * collects the raw fields by number. solution_from_message_v0 then builds the sample columns,
 * counts, energies, objective values and flag lists, calls detail::finish_solution, and finally
 * reads the timing and fixes the sense. Columns are inserted as they are read, kind by kind, so a
 * failing column stops the conversion there. Any error is returned and the partial solution
 * dropped.
 */
#include "serializer/versions/v0/solution.hpp"

#include <algorithm>
#include <string>

#include "serializer/envelope.hpp"
#include "serializer/solution_common.hpp"
#include "serializer/versions/v1/timing.hpp"

namespace ov::ser {
namespace {

using core::FlagList;
using core::FlagMap;
using core::Solution;
using wire::ByteView;
using wire::Reader;
using wire::WireType;

CoreError decoding(std::string text) { return CoreError(ErrorKind::Decoding, std::move(text)); }

// Reads one OptBoolVec element: field 1 `vector` is a BoolVec whose field 1
// `values` holds the flags.
bool read_opt_bool_vec(Reader& r, WireType wt, std::vector<OptBoolVec>& out) {
  OptBoolVec element;
  const bool ok = r.read_message(wt, [&](std::uint32_t field, WireType ft) {
    if (field != 1) return r.skip_field(field, ft);
    if (!element.vector) element.vector.emplace();  // occurrences merge
    std::vector<bool> values;
    const bool inner = r.read_message(ft, [&](std::uint32_t f, WireType t) {
      if (f == 1) return r.read_repeated_bool(t, values) || r.context("BoolVec", "values");
      return r.skip_field(f, t);
    });
    // This occurrence's flags are appended to the merged vector as 1 or 0.
    for (bool v : values) element.vector->push_back(v ? 1 : 0);
    return inner || r.context("OptBoolVec", "vector");
  });
  // An element with no field 1 is still kept, with its vector unset; any_missing later reports it.
  if (ok) out.push_back(std::move(element));
  return ok;
}

// Column k of a kind: elements k, k + n, k + 2n, ... of its list, with
// n = len / num_samples (at least 1: checked by the caller).
template <typename T, typename Conv>
std::vector<double> strided(const T& list, std::uint64_t num_samples, std::size_t k, Conv conv) {
  // Example: 7 values for 3 samples give n = 2, and k = 1 reads positions 1, 3 and 5. A k at or
  // past the list size gives no values.
  const std::size_t n = static_cast<std::size_t>(list.size() / num_samples);
  std::vector<double> values;
  // Reserves exactly the number of positions k, k + n, ... below the size.
  if (k < list.size()) values.reserve((list.size() - 1 - k) / n + 1);
  for (std::size_t i = k; i < list.size(); i += n) values.push_back(conv(list[i]));
  return values;
}

// An empty flag list counts as all set.
bool all_set(const std::vector<bool>& flags) {
  return std::all_of(flags.begin(), flags.end(), [](bool b) { return b; });
}

// True when some element lacks field 1, which makes the callers ignore that list.
bool any_missing(const std::vector<OptBoolVec>& elements) {
  return std::any_of(elements.begin(), elements.end(),
                     [](const OptBoolVec& e) { return !e.vector; });
}

Status read_columns(Solution& s, const SolutionMessageV0& m) {
  // No samples means no columns; this also keeps strided from dividing by zero.
  if (m.num_samples == 0) return {};
  // Names and types are paired up to the shorter list.
  const std::size_t pairs = std::min(m.variable_names.size(), m.sample_types.size());
  // The next offset into each kind's list; each column of a kind takes the next one, in name
  // order.
  std::size_t bin_k = 0, spin_k = 0, int_k = 0, real_k = 0;
  // Checked at every column of a kind, so a short list fails at that kind's first column.
  auto too_short = [&](const char* list, std::size_t len) -> Status {
    if (len >= m.num_samples) return {};
    return decoding(std::string("SerSolution.") + list + " holds " + std::to_string(len) +
                    " values, fewer than the " + std::to_string(m.num_samples) + " samples");
  };
  for (std::size_t i = 0; i < pairs; ++i) {
    std::string name(m.variable_names[i]);
    switch (m.sample_types[i]) {
      case 0: {
        OV_TRY(too_short("bins", m.bins.size()));
        auto values = strided(m.bins, m.num_samples, bin_k++,
                              [](std::uint8_t b) { return static_cast<double>(b); });
        OV_TRY(s.samples.insert_binary_column(std::move(name), std::move(values), std::nullopt));
        break;
      }
      case 1: {
        OV_TRY(too_short("spins", m.spins.size()));
        // Spins are stored as uint32 and read as their int32 bit pattern.
        auto values = strided(m.spins, m.num_samples, spin_k++, [](std::uint32_t v) {
          return static_cast<double>(static_cast<std::int32_t>(v));
        });
        OV_TRY(s.samples.insert_spin_column(std::move(name), std::move(values), std::nullopt));
        break;
      }
      case 2: {
        OV_TRY(too_short("ints", m.ints.size()));
        auto values = strided(m.ints, m.num_samples, int_k++,
                              [](std::int64_t v) { return static_cast<double>(v); });
        OV_TRY(s.samples.insert_integer_column(std::move(name), std::move(values), std::nullopt));
        break;
      }
      case 3: {
        OV_TRY(too_short("reals", m.reals.size()));
        s.samples.insert_real_column(
            std::move(name), strided(m.reals, m.num_samples, real_k++, [](double v) { return v; }));
        break;
      }
      case 4: break;  // an inverted binary has no column of its own
      // An unknown type fails after the columns before it were inserted; the caller's OV_TRY drops
      // that partial solution.
      default:
        return decoding("invalid sample type " + std::to_string(m.sample_types[i]) +
                        " for column '" + name + "'");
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
      // repeated names share one list.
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
  // A V1 tag selects the version-1 reader; any other tag reads p.data as version 0.
  if (p.tag == PayloadTag::V1) return decode_timing_v1(p.data);
  return decode_timing_v0(p.data);
}

Result<core::Sense> infer_sense(const Solution& s, std::optional<std::uint64_t> best) {
  // Defaults to Min without a best index, objective values or feasibility flags.
  if (!best || !s.obj_values || !s.feasible) return core::Sense::Min;
  const auto& obj = *s.obj_values;
  if (*best >= obj.size()) {
    return decoding("best_sample_idx " + std::to_string(*best) + " is past the " +
                    std::to_string(obj.size()) + " objective values");
  }
  const double x = obj[static_cast<std::size_t>(*best)];
  const std::size_t n = std::min(obj.size(), s.feasible->size());
  for (std::size_t i = 0; i < n; ++i) {
    // Checks only indices in both lists. A feasible objective below the best one's, or a NaN,
    // gives Max: obj 3, 1, 2 with best 0 gives Max, and with best 1 gives Min.
    if ((*s.feasible)[i] && !(obj[i] >= x)) return core::Sense::Max;
  }
  return core::Sense::Min;
}

}  // namespace

Result<SolutionMessageV0> decode_solution_message_v0(ByteView bytes) {
  SolutionMessageV0 m;
  Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerSolution", field); };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      // Any field number not listed here is skipped.
      case 1: return in(r.read_uint64(wt, m.num_samples), "num_samples");
      case 2: return in(r.read_uint32(wt, m.sample_len), "sample_len");
      case 3: return in(r.read_bytes(wt, m.sample_types), "sample_types");
      case 4: return in(r.read_bytes(wt, m.bins), "bins");
      case 5: return in(r.read_repeated_uint32(wt, m.spins), "spins");
      case 6: return in(r.read_repeated_int64(wt, m.ints), "ints");
      case 7: return in(r.read_repeated_double(wt, m.reals), "reals");
      case 8: return in(r.read_repeated_uint64(wt, m.counts), "counts");
      case 9: return in(r.read_repeated_double(wt, m.obj_values), "obj_values");
      case 10: return in(r.read_repeated_bool(wt, m.has_obj_value), "has_obj_value");
      case 11: return in(r.read_repeated_double(wt, m.raw_energies), "raw_energies");
      case 12: return in(r.read_repeated_bool(wt, m.has_raw_energy), "has_raw_energy");
      // Fields 13, 14 and 18 go through a temporary into an optional, so their presence is
      // recorded; a later occurrence replaces an earlier one.
      case 13: {
        std::uint64_t v;
        if (!in(r.read_uint64(wt, v), "best_sample_idx")) return false;
        m.best_sample_idx = v;
        return true;
      }
      case 14: {
        ByteView v;
        if (!in(r.read_bytes(wt, v), "timing")) return false;
        m.timing = v;
        return true;
      }
      case 15: return in(r.read_repeated_string(wt, m.variable_names), "variable_names");
      case 16: return in(read_opt_bool_vec(r, wt, m.constraints), "constraints");
      case 17: return in(read_opt_bool_vec(r, wt, m.variable_bounds), "variable_bounds");
      case 18: {
        std::string_view v;
        if (!in(r.read_string(wt, v), "sense")) return false;
        m.sense = v;
        return true;
      }
      default: return r.skip_field(field, wt);
    }
  });
  // On failure the reader's error is returned and the partial message dropped.
  if (!ok) return CoreError::from_decode(r.take_error());
  return m;
}

Result<Solution> solution_from_message_v0(SolutionMessageV0 m) {
  Solution s;
  // Columns go in first, so a bad type or a short list fails before anything else is set.
  OV_TRY(read_columns(s, m));
  s.counts = std::move(m.counts);
  // An empty list cannot stand for the values of samples that exist: it
  // means there are none.
  const bool has_samples = s.num_samples() > 0;
  // Raw energies are kept only when every has_raw_energy flag is set (an empty flag list counts)
  // and the list is not empty while samples exist.
  if (all_set(m.has_raw_energy) && !(has_samples && m.raw_energies.empty())) {
    s.raw_energies = std::move(m.raw_energies);
  }
  // Objective values follow the same rule, using has_obj_value.
  if (all_set(m.has_obj_value) && !(has_samples && m.obj_values.empty())) {
    s.obj_values = std::move(m.obj_values);
  }

  // Constraint names are c0, c1, ... up to the first element's flag count. Later elements' flags
  // past that count are dropped, and a missing vector in any element skips the whole list.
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
  // Timing and sense come after finish_solution; infer_sense reads obj_values and feasible as they
  // stand at that point.
  OV_TRY(detail::finish_solution(s));

  if (m.timing) {
    OV_ASSIGN(s.timing, read_timing(*m.timing));
  }
  // An explicit sense string wins; otherwise the sense is inferred from best_sample_idx.
  if (m.sense) {
    OV_ASSIGN(s.sense, detail::parse_sense(*m.sense));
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
