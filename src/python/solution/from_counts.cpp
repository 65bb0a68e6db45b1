// PySolution.from_counts: counted bit strings, one sample per string. The
// characters are matched with the variable order (`var_order`, or the
// environment's variables) in the reading direction; the columns follow the
// environment's index order.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "python/environment/py_environment.hpp"
#include "python/solution/constructor_frame.hpp"
#include "python/solution/solution_args.hpp"
#include "python/utilities/dict_pairs.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {

// The `data` argument: bit strings and their counts, in the dict's order.
struct BitCounts {
  // Each pair is one sample: the string becomes one row of column values and the count becomes
  // that sample's entry in `counts`, kept in the order `dict_pairs` gives.
  std::vector<std::pair<std::string, std::uint64_t>> entries;
};

// Converts the `data` dict pair by pair: each key must convert to a string and each value to an
// unsigned 64-bit count, or the conversion fails.
template <>
struct FromPy<BitCounts> {
  static PyResult<BitCounts> convert(PyObject* obj) {
    OV_ASSIGN(auto pairs, dict_pairs(obj));
    BitCounts out;
    out.entries.reserve(pairs.size());
    for (const auto& [k, v] : pairs) {
      OV_ASSIGN(auto bits, FromPy<std::string>::convert(k.get()));
      OV_ASSIGN(auto count, FromPy<std::uint64_t>::convert(v.get()));
      out.entries.emplace_back(std::move(bits), count);
    }
    return out;
  }
};

namespace {

// A variable name with its environment index, used as the sort key that puts the columns in index
// order.
struct Ordered {
  std::string name;
  std::uint32_t index;
};

// Returns `var_order` exactly as given when present; duplicate or unknown names are caught later
// in `counts_columns`. Otherwise it returns the environment's variable names in the order
// `variables()` yields them.
Result<std::vector<std::string>> variable_order(const std::optional<std::vector<std::string>>& var_order,
                                                const core::SharedEnvironment& env) {
  if (var_order) return *var_order;
  std::vector<std::string> names;
  for (const core::VarRef& var : env.variables()) {
    OV_ASSIGN(std::string name, var.name());
    names.push_back(std::move(name));
  }
  return names;
}

// Empty columns in index order; the position of each name's column.
Result<std::vector<std::size_t>> counts_columns(core::SampleColumns& columns, const std::vector<std::string>& order,
                                                const core::SharedEnvironment& env) {
  std::vector<Ordered> sorted;
  sorted.reserve(order.size());
  // All names are looked up under a single read of the environment; every name in `order` must be
  // known to it.
  OV_TRY(env.read([&](const core::Environment& e) -> Status {
    for (const std::string& name : order) {
      OV_ASSIGN(std::uint32_t index, e.index_of_name(name));
      sorted.push_back({name, index});
    }
    return {};
  }));
  // The columns follow environment index order, whatever order `var_order` uses. Example: order
  // ["b","a"] with a at index 0 and b at index 3 gives a then b.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Ordered& a, const Ordered& b) { return a.index < b.index; });
  // After sorting, a name listed twice has the same index in two neighbouring entries, so one pass
  // over neighbours finds every duplicate.
  for (std::size_t k = 1; k < sorted.size(); ++k) {
    if (sorted[k].index == sorted[k - 1].index) return named_twice(sorted[k].name);
  }
  for (const Ordered& v : sorted) {
    OV_ASSIGN(core::Vtype vtype, env.vtype_of_name(v.name));
    core::ColumnKind kind;
    // Only binary and spin variables can hold a bit; any other vtype rejects the whole solution.
    if (vtype == core::Vtype::Binary) {
      kind = core::ColumnKind::Binary;
    } else if (vtype == core::Vtype::Spin) {
      kind = core::ColumnKind::Spin;
    } else {
      return CoreError(ErrorKind::Translation,
                       "solution contains reference to non-binary or non-spin variables.");
    }
    // Columns start empty; `fill_bits` appends one value per sample.
    columns.insert(v.name, core::SampleColumn{kind, {}});
  }
  std::vector<std::size_t> positions;
  positions.reserve(order.size());
  // The dereference relies on every name of `order` having just been inserted. Example: order
  // ["b","a"] with columns a at 0 and b at 1 gives positions [1,0], so character 0 goes to b's
  // column.
  for (const std::string& name : order) positions.push_back(*columns.index_of(name));
  return positions;
}

// Every string must have exactly one character per name in `order`; character k goes to the column
// at `positions[k]`.
Status fill_bits(core::Solution& out, const BitCounts& data, const std::vector<std::size_t>& positions, bool ltr) {
  auto& map = out.samples.map_mut();
  out.counts.reserve(data.entries.size());
  for (std::size_t i = 0; i < data.entries.size(); ++i) {
    const std::string& bits = data.entries[i].first;
    if (bits.size() != positions.size()) {
      return CoreError(ErrorKind::SampleIncorrectLength,
                       "sample at index '" + std::to_string(i) + "' has an unexpected length");
    }
    for (std::size_t k = 0; k < bits.size(); ++k) {
      // RTL reads from the end. Example: for bits "10", k=0 reads '0' and k=1 reads '1'.
      const char c = ltr ? bits[k] : bits[bits.size() - 1 - k];
      if (c != '0' && c != '1') return CoreError(ErrorKind::Translation, "unexpected char in bitstring.");
      core::SampleColumn& column = map.value_at_position(positions[k]);
      const bool one = c == '1';
      // A binary column stores '1' as 1.0 and '0' as 0.0; a spin column stores '1' as -1.0 and '0'
      // as +1.0.
      column.values.push_back(column.kind == core::ColumnKind::Binary ? (one ? 1.0 : 0.0) : (one ? -1.0 : 1.0));
    }
    // The count is pushed only after the whole string has been accepted.
    out.counts.push_back(data.entries[i].second);
  }
  return {};
}

// Resolves the environment, model and sense, then checks the energies, builds the columns, fills
// the bits, and finishes the solution with `tol`.
PyResult<PyRef> from_counts(BitCounts data, std::optional<core::SharedEnvironment> env,
                            std::optional<ModelArgument> model, std::optional<SharedTiming> timing,
                            std::optional<core::Sense> sense, std::string bit_order,
                            std::optional<std::vector<double>> energies,
                            std::optional<std::vector<std::string>> var_order, std::optional<double> tol) {
  OV_ASSIGN(auto context, resolve_constructor(std::move(env), std::move(model), sense));
  core::Solution out = start_solution(context, timing);
  if (energies) {
    // The energies must have one entry per bit string; this is checked before any column is built.
    OV_TRY(check_per_sample(energies->size(), data.entries.size(), "energies"));
  }
  out.raw_energies = std::move(energies);
  // The build steps are collected into one Status so their errors all pass through
  // `constructor_error`. Variable errors are reported before a bad `bit_order`.
  Status built = [&]() -> Status {
    OV_ASSIGN(std::vector<std::string> order, variable_order(var_order, context.env));
    OV_ASSIGN(std::vector<std::size_t> positions, counts_columns(out.samples, order, context.env));
    if (bit_order != "LTR" && bit_order != "RTL")
      return CoreError(ErrorKind::Translation, "`bit_order` must be 'RTL' or 'LTR'.");
    return fill_bits(out, data, positions, bit_order == "LTR");
  }();
  if (!built.ok()) return constructor_error(std::move(built).error());
  return finish_solution(std::move(out), context, tol);
}

using M = Members<PySolution>;

const Items<PySolution> kFromCountsItems{
    M::static_method<"from_counts(data, env, model, timing, sense, bit_order, energies, var_order, tol)",
                     &from_counts>(),
};

}  // namespace
}  // namespace ov::py
