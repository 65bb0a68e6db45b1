/*
 * Draws uniformly random samples for the variables of an environment, one column per variable that
 * has values of its own. Each variable is first turned into a plan that fixes its kind and range,
 * so bad bounds fail before any storage or draw. Storage for every column and the counts is then
 * reserved, and the columns are drawn one after another from a single generator. The generator
 * starts from the seed when one is given, otherwise from thread randomness. Every sample gets a
 * count of 1, and the timing covers the whole call.
 */
#include "core/solution_random.hpp"

#include <cfloat>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "util/chacha.hpp"

namespace ov::core {
namespace {

// 2^63 as a float: the first value past int64's range.
constexpr double kTwo63 = 9223372036854775808.0;

Result<std::int64_t> integer_bound(const Bound& bound, std::int64_t unbounded) {
  // An open side takes the int64 extreme the caller passes in.
  if (bound.unbounded) return unbounded;
  // The negated test also rejects NaN, which fails both comparisons.
  if (!(bound.value >= -kTwo63 && bound.value < kTwo63)) {
    return CoreError(ErrorKind::RandomSampling, "unexpected bounds.");
  }
  // For example, -2.7 becomes -2 and 3.9 becomes 3.
  return static_cast<std::int64_t>(bound.value);  // truncation toward zero
}

// What one column is drawn from, decided before any draw.
struct ColumnPlan {
  std::string name;
  Vtype vtype;
  std::optional<util::UniformInt> integers;
  std::optional<util::UniformReal> reals;
};

Result<std::optional<ColumnPlan>> plan_column(const VarRef& var) {
  OV_ASSIGN(std::string name, var.name());
  OV_ASSIGN(Vtype vtype, var.vtype());
  ColumnPlan plan{std::move(name), vtype, std::nullopt, std::nullopt};
  switch (vtype) {
    // An inverted binary's value follows its counterpart's, so it gets no plan and no column.
    case Vtype::InvertedBinary: return std::optional<ColumnPlan>();
    case Vtype::Binary:
    case Vtype::Spin: break;
    case Vtype::Integer: {
      OV_ASSIGN(Bounds bounds, var.bounds());
      OV_ASSIGN(std::int64_t hi, integer_bound(bounds.upper, std::numeric_limits<std::int64_t>::max()));
      OV_ASSIGN(std::int64_t lo, integer_bound(bounds.lower, std::numeric_limits<std::int64_t>::min()));
      // Compared after truncation, on the integer bounds.
      if (hi < lo) return CoreError::from_uniform_empty_range();
      plan.integers.emplace(lo, hi);
      break;
    }
    case Vtype::Real: {
      OV_ASSIGN(Bounds bounds, var.bounds());
      // Open sides become the largest finite floats, so both ends stay finite for the range check.
      const double hi = bounds.upper.unbounded ? DBL_MAX : bounds.upper.value;
      const double lo = bounds.lower.unbounded ? -DBL_MAX : bounds.lower.value;
      switch (util::UniformReal::check(lo, hi)) {
        case util::UniformReal::Refusal::EmptyRange: return CoreError::from_uniform_empty_range();
        case util::UniformReal::Refusal::NonFiniteRange: return CoreError::from_uniform_non_finite();
        case util::UniformReal::Refusal::None: break;
      }
      plan.reals.emplace(lo, hi);
      break;
    }
  }
  return std::optional<ColumnPlan>(std::move(plan));
}

SampleColumn draw_column(const ColumnPlan& plan, std::vector<double> values, std::uint64_t n,
                         util::ChaCha12& rng) {
  SampleColumn column;
  switch (plan.vtype) {
    case Vtype::Binary:
      column.kind = ColumnKind::Binary;
      // The top bit of each 32-bit draw picks the value: set gives 1, clear gives 0. Spin maps the
      // same bit to 1 and -1.
      for (std::uint64_t i = 0; i < n; ++i) values.push_back((rng.next_u32() >> 31) != 0 ? 1.0 : 0.0);
      break;
    case Vtype::Spin:
      column.kind = ColumnKind::Spin;
      for (std::uint64_t i = 0; i < n; ++i) values.push_back((rng.next_u32() >> 31) != 0 ? 1.0 : -1.0);
      break;
    case Vtype::Integer:
      column.kind = ColumnKind::Integer;
      // Stored as floats like every column; integers beyond 2^53 in size round to a nearby
      // representable float.
      for (std::uint64_t i = 0; i < n; ++i) values.push_back(static_cast<double>(plan.integers->draw(rng)));
      break;
    case Vtype::Real:
      column.kind = ColumnKind::Real;
      for (std::uint64_t i = 0; i < n; ++i) values.push_back(plan.reals->draw(rng));
      break;
    case Vtype::InvertedBinary: break;
  }
  // `values` arrives with room reserved for n entries, so the pushes above do not reallocate.
  column.values = std::move(values);
  return column;
}

}  // namespace

Result<Solution> random_solution(const SharedEnvironment& env, std::uint64_t n_samples,
                                 std::optional<std::uint64_t> seed) {
  const Timer timer = Timer::start();
  util::ChaCha12 rng = seed ? util::ChaCha12::from_seed(*seed) : util::ChaCha12::from_thread_random();

  std::vector<ColumnPlan> plans;
  plans.reserve(env.num_variables());
  for (const VarRef& var : env.variables()) {
    OV_ASSIGN(std::optional<ColumnPlan> plan, plan_column(var));
    if (plan) plans.push_back(std::move(*plan));
  }

  // All storage first, so that a count too large to hold fails before any draw.
  std::vector<std::vector<double>> storage(plans.size());
  // Compared before the cast, so a count wider than size_t cannot wrap into a small size.
  if (n_samples > std::vector<double>().max_size()) throw std::bad_alloc();
  const auto n = static_cast<std::size_t>(n_samples);
  for (auto& values : storage) values.reserve(n);
  std::vector<std::uint64_t> counts;
  counts.reserve(n);

  Solution out;
  out.samples.map_mut().reserve(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i) {
    // Columns consume the generator's stream in plan order (variable order without inverted
    // binaries), each completed before the next. The values therefore depend on that order as well
    // as on the seed.
    out.samples.insert(plans[i].name, draw_column(plans[i], std::move(storage[i]), n, rng));
  }
  // Each sample counts once; identical draws are not merged.
  counts.assign(n, 1);
  out.counts = std::move(counts);
  // Measured from the start of the call, so planning and reserving are included.
  out.timing = timer.stop();
  return out;
}

}  // namespace ov::core
