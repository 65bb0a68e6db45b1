// PySolution.from_arrays: one sample per row of a two-dimensional float64
// array, one variable per array column. The array is read where it stands,
// column by column; columns are made for the named variables only, in the
// environment's order, and every name must have its array column.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "python/environment/py_environment.hpp"
#include "python/solution/constructor_frame.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/numpy_array.hpp"
#include "python/utilities/sample_dict.hpp"
#include "python/utilities/sequence.hpp"
#include "util/parallel.hpp"

namespace ov::py {

template <>
struct FromPy<F64MatrixArg> {
  static PyResult<F64MatrixArg> convert(PyObject* obj) {
    OV_ASSIGN(auto checked, f64_matrix(obj));
    return F64MatrixArg{std::move(checked.array)};
  }
};

namespace {

// The variable of each array column: `variables`, or every variable of the
// environment that has a column of its own.
Result<std::vector<std::string>> column_names(const std::optional<std::vector<SampleKey>>& variables,
                                              const core::SharedEnvironment& env) {
  std::vector<std::string> names;
  if (variables) {
    names.reserve(variables->size());
    for (const SampleKey& key : *variables) {
      OV_ASSIGN(std::string name, key_name(key));
      names.push_back(std::move(name));
    }
    return names;
  }
  for (const core::VarRef& var : env.variables()) {
    OV_ASSIGN(core::Vtype vtype, var.vtype());
    if (vtype == core::Vtype::InvertedBinary) continue;
    OV_ASSIGN(std::string name, var.name());
    names.push_back(std::move(name));
  }
  return names;
}

// Columns of the array per tile: a row's slice of a tile spans a few whole
// cache lines. A tile is taken a block of rows at a time, and each block of
// its columns stays in cache while it is copied, converted and hashed.
constexpr std::size_t kTile = 16;
constexpr std::size_t kRowBlock = 1024;
// Array values that make a thread worth starting.
constexpr std::size_t kValuesPerThread = std::size_t{1} << 20;

// Copies rows [row0, row0 + count) of array columns [first, first + Width)
// into dst, a row of the tile at a time so that each cache line is read once.
template <std::size_t Width>
void copy_tile(const F64Matrix& data, std::size_t first, std::size_t row0, std::size_t count,
               double* const* dst) {
  for (std::size_t i = row0; i < row0 + count; ++i) {
    const char* row = data.data + static_cast<std::ptrdiff_t>(i) * data.row_stride +
                      static_cast<std::ptrdiff_t>(first) * data.col_stride;
    for (std::size_t k = 0; k < Width; ++k) std::memcpy(&dst[k][i], row + k * sizeof(double), sizeof(double));
  }
}

void copy_columns(const F64Matrix& data, std::size_t first, std::size_t width, std::size_t row0,
                  std::size_t count, double* const* dst) {
  if (data.col_stride == static_cast<std::ptrdiff_t>(sizeof(double))) {
    if (width == kTile) return copy_tile<kTile>(data, first, row0, count, dst);
    for (std::size_t k = 0; k < width; ++k) copy_tile<1>(data, first + k, row0, count, dst + k);
    return;
  }
  for (std::size_t k = 0; k < width; ++k) {
    for (std::size_t i = row0; i < row0 + count; ++i) dst[k][i] = data.at(i, first + k);
  }
}

// Fills the named columns from the array and folds each into the sample
// hashes while it is still in cache. Errors in array column order: a name
// that is not a column, or a value its column's kind refuses.
Status fill_from_matrix(core::SampleColumns& columns, core::SampleHashes& hashes,
                        const std::vector<std::string>& names, const core::SharedEnvironment& env,
                        const F64Matrix& data, std::optional<double> tol) {
  util::IndexMap<std::string, std::size_t> position;
  position.reserve(names.size());
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (!position.try_emplace(names[j], j).second) return named_twice(names[j]);
  }
  if (data.cols != names.size()) {
    return CoreError(ErrorKind::SampleIncorrectLength,
                     "expected " + std::to_string(names.size()) + ", is " + std::to_string(data.cols));
  }
  OV_TRY(add_environment_columns(columns, env,
                                 [&](const std::string& name) { return position.find_ptr(name) != nullptr; }));
  std::vector<core::SampleColumn*> targets(names.size());
  for (std::size_t j = 0; j < names.size(); ++j) targets[j] = columns.map_mut().find_ptr(names[j]);

  // Ranges of tiles on several threads for large arrays, each with its own
  // hashes and its first error; the first error of the first range that has
  // one is the first in column order.
  const std::size_t tiles = (names.size() + kTile - 1) / kTile;
  const std::size_t ranges = std::min({util::core_count(), data.rows * names.size() / kValuesPerThread + 1,
                                       std::max<std::size_t>(tiles, 1)});
  const std::size_t per = std::max<std::size_t>(1, (tiles + ranges - 1) / ranges);  // tiles per range
  std::vector<std::optional<CoreError>> errors(ranges);
  std::vector<core::SampleHashes> parts;
  for (std::size_t r = 0; r < ranges; ++r) parts.emplace_back(data.rows);
  util::run_in_ranges(tiles, per, ranges, [&](std::size_t begin, std::size_t end) {
    const std::size_t slot = begin / per;
    std::vector<double> unused;  // a name without a column is reported in its turn; its values land here
    double* dst[kTile];
    for (std::size_t tile = begin; tile < end; ++tile) {
      const std::size_t first = tile * kTile;
      const std::size_t width = std::min(kTile, names.size() - first);
      // The tile's first failing column, once known: a column after it needs
      // no more work, one before it may still fail in a later block of rows.
      std::size_t failed = width;
      for (std::size_t k = 0; k < width; ++k) {
        std::vector<double>& values = targets[first + k] != nullptr ? targets[first + k]->values : unused;
        values.resize(data.rows);
        dst[k] = values.data();
        if (targets[first + k] == nullptr && failed == width) {
          failed = k;
          errors[slot] = CoreError(ErrorKind::SampleUnexpectedVariable, names[first + k]);
        }
      }
      for (std::size_t row0 = 0; row0 < data.rows; row0 += kRowBlock) {
        const std::size_t count = std::min(kRowBlock, data.rows - row0);
        copy_columns(data, first, width, row0, count, dst);
        for (std::size_t k = 0; k < failed; ++k) {
          const std::span<double> block(dst[k] + row0, count);
          if (Status converted = core::convert_sample_values(targets[first + k]->kind, block, tol);
              !converted.ok()) {
            failed = k;
            errors[slot] = std::move(converted).error();
            break;
          }
          parts[slot].fold_rows(row0, block);
        }
      }
      if (errors[slot]) return;
    }
  });
  for (auto& error : errors)
    if (error) return std::move(*error);
  for (const auto& part : parts) hashes.fold(part);
  return {};
}

PyResult<PyRef> from_arrays(F64MatrixArg data_arg, std::optional<std::vector<SampleKey>> variables,
                            std::optional<core::SharedEnvironment> env, std::optional<ModelArgument> model,
                            std::optional<SharedTiming> timing, std::optional<std::vector<std::uint64_t>> counts,
                            std::optional<core::Sense> sense, std::optional<std::vector<double>> energies,
                            std::optional<double> tol) {
  // Every argument is converted by now: the buffer is taken only here.
  OV_ASSIGN(auto view, data_arg.view());
  const F64Matrix& data = view;
  OV_ASSIGN(auto context, resolve_constructor(std::move(env), std::move(model), sense));
  core::Solution out = start_solution(context, timing);
  OV_TRY(set_counts_and_energies(out, std::move(counts), std::move(energies), data.rows));
  auto names = column_names(variables, context.env);
  if (!names.ok()) return constructor_error(std::move(names).error());
  core::SampleHashes hashes(data.rows);
  Status filled = fill_from_matrix(out.samples, hashes, names.value(), context.env, data, tol);
  if (!filled.ok()) return constructor_error(std::move(filled).error());
  return finish_solution(std::move(out), context, tol, &hashes);
}

using M = Members<PySolution>;

const Items<PySolution> kFromArraysItems{
    M::static_method<"from_arrays(data, variables, env, model, timing, counts, sense, energies, tol)",
                     &from_arrays>(),
};

}  // namespace
}  // namespace ov::py
