// The QUBO and BQM importers on arrays made from the input (any float bits,
// any index), and the extraction of what they built: a model built over
// Binary or Spin variables must extract again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/qubo/bqm.hpp"
#include "formats/qubo/qubo.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace ov;

// Copies 64 fuzzer-chosen bits straight into a double, so NaN, both infinities, subnormals and
// negative zero can all reach the importers.
double any_double(FuzzedDataProvider& in) {
  const auto bits = in.ConsumeIntegral<std::uint64_t>();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Each name has at most 6 characters and may be empty or equal to another. Empty and duplicate
// names therefore reach the builders.
std::vector<std::string> names(FuzzedDataProvider& in, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(in.ConsumeRandomLengthString(6));
  return out;
}

// Mostly an index below `n`, sometimes any.
std::uint64_t index(FuzzedDataProvider& in, std::size_t n) {
  // ConsumeIntegralInRange includes both ends, so this branch can return n itself. For example, n
  // = 3 gives 0 to 3. The other branch returns any 64-bit value.
  return in.ConsumeBool() ? in.ConsumeIntegral<std::uint64_t>()
                          : in.ConsumeIntegralInRange<std::uint64_t>(0, n);
}

// Only for these two vtypes must the extraction succeed. For Integer, Real and InvertedBinary it
// still runs, but its result is not checked.
bool extractable(core::Vtype v) { return v == core::Vtype::Binary || v == core::Vtype::Spin; }

void qubo(FuzzedDataProvider& in, core::Vtype vtype) {
  // At most 5 variables, so the matrix holds at most 25 entries. With n = 0 it is empty.
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 5);
  const bool integers = in.ConsumeBool();
  const double offset = any_double(in);
  std::optional<std::vector<std::string>> given;
  // Names are given for n or n + 1 variables, so a list one too long reaches the builder. For
  // example, n = 2 gives 2 or 3 names.
  if (in.ConsumeBool()) given = names(in, in.ConsumeIntegralInRange<std::size_t>(n, n + 1));
  std::optional<std::span<const std::string>> name_view;
  // name_view spans the strings in given, which lives until the function returns, past the build
  // call.
  if (given) name_view = *given;

  // Only one of the two arrays is filled, with n * n values; the other stays empty. For example, n
  // = 3 consumes 9 values.
  std::vector<std::int64_t> ints(integers ? n * n : 0);
  std::vector<double> reals(integers ? 0 : n * n);
  for (auto& x : ints) x = in.ConsumeIntegral<std::int64_t>();
  for (auto& x : reals) x = any_double(in);
  auto model =
      integers
          ? formats::build_qubo_model(std::span<const std::int64_t>(ints), n, offset, name_view,
                                        std::nullopt, vtype)
          : formats::build_qubo_model(std::span<const double>(reals), n, offset, name_view,
                                        std::nullopt, vtype);
  // A rejected input ends the case unchecked. Only a model the builder accepted is held to
  // extracting again.
  if (!model.ok()) return;
  auto back = formats::extract_qubo(model.value());
  if (extractable(vtype)) fuzz::require(back.ok(), "a QUBO built extracts again");
}

void bqm(FuzzedDataProvider& in, core::Vtype vtype) {
  const std::vector<std::string> vars = names(in, in.ConsumeIntegralInRange<std::size_t>(0, 5));
  const double offset = any_double(in);
  std::vector<double> linears, quads;
  std::vector<std::uint64_t> linear_indices, rows, cols;
  // Up to 6 linear terms are built. Their indices may repeat or lie outside vars, so duplicates
  // and bad indices reach the builder.
  for (std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, 6); k > 0; --k) {
    linears.push_back(any_double(in));
    linear_indices.push_back(index(in, vars.size()));
  }
  // Row and column are drawn independently, so diagonal terms (row == col) and both orders of a
  // pair occur.
  for (std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, 6); k > 0; --k) {
    quads.push_back(any_double(in));
    rows.push_back(index(in, vars.size()));
    cols.push_back(index(in, vars.size()));
  }
  // linears and linear_indices always have equal length, as do quads, rows and cols, because each
  // loop iteration appends to all of its arrays together.
  auto model = formats::build_bqm_model(vars, vtype, offset, linears, linear_indices, quads,
                                          rows, cols, std::nullopt);
  if (!model.ok()) return;
  auto back = formats::extract_bqm(model.value());
  if (extractable(vtype)) fuzz::require(back.ok(), "a BQM built extracts again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool as_bqm = in.ConsumeBool();
  // All five vtypes can be picked. Builds over Integer, Real or InvertedBinary test only that the
  // builders and extractors run on them.
  const auto vtype = in.PickValueInArray({core::Vtype::Binary, core::Vtype::Spin,
                                          core::Vtype::Integer, core::Vtype::Real,
                                          core::Vtype::InvertedBinary});
  // Both paths keep consuming the same provider, so the first bool and the vtype byte come before
  // the rest of the case.
  as_bqm ? bqm(in, vtype) : qubo(in, vtype);
  return 0;
}
