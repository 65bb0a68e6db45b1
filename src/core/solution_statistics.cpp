#include "core/solution_statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "util/float_text.hpp"
#include "util/uint128.hpp"

namespace ov::core {
namespace {

constexpr double kEpsilon = 0x1p-52;

Result<const std::vector<double>*> selected(const Solution& s, ValueSource source) {
  const auto& list = source == ValueSource::Obj ? s.obj_values : s.raw_energies;
  if (!list)
    return CoreError(ErrorKind::Computation,
                     "Field '" + std::string(value_source_text(source)) + "' not evaluated.");
  return &*list;
}

// sum(v_i * w_i) / sum(w_i) over the shared range, w_i = weight(v_i, c_i).
template <class Weight>
double weighted_mean(const std::vector<double>& values, const std::vector<std::uint64_t>& counts, Weight weight) {
  const std::size_t m = std::min(values.size(), counts.size());
  if (m == 0) return std::nan("");
  double weighted = 0.0;
  double total = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double w = weight(values[i], static_cast<double>(counts[i]));
    weighted += values[i] * w;
    total += w;
  }
  return weighted / total;
}

// ceil(x) as an unsigned count; 0 for negatives and NaN, saturating above.
std::size_t saturating_ceil(double x) {
  const double c = std::ceil(x);
  if (!(c > 0.0)) return 0;
  if (c >= 0x1p64) return SIZE_MAX;
  return static_cast<std::size_t>(c);
}

}  // namespace

std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  // Negative values: flip every bit but the sign, so larger magnitudes rank lower.
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

bool close_to_best(double v, double b) {
  if (v == b) return true;
  // An infinite difference would pass the relative test against an infinite
  // scale: an infinity matches only itself.
  if (std::isinf(v) || std::isinf(b)) return false;
  const double diff = std::fabs(v - b);
  if (diff <= kEpsilon) return true;
  const double scale = std::fmax(std::fabs(v), std::fabs(b));
  return diff <= scale * kEpsilon;
}

Result<double> expectation_value(const Solution& s, ValueSource source) {
  OV_ASSIGN(const std::vector<double>* values, selected(s, source));
  return weighted_mean(*values, s.counts, [](double, double c) { return c; });
}

Result<double> temperature_weighted(const Solution& s, double beta, ValueSource source) {
  if (!(beta >= 0.0) || std::isinf(beta))
    return CoreError(ErrorKind::Computation, "beta needs to be >= 0, is " + util::number_text(beta));
  // At beta 0 the weight is the count alone (an infinite value times -beta
  // would be NaN there).
  if (beta == 0.0) return expectation_value(s, source);
  OV_ASSIGN(const std::vector<double>* values, selected(s, source));
  return weighted_mean(*values, s.counts, [beta](double v, double c) { return c * std::exp(v * -beta); });
}

Result<double> cvar(const Solution& s, double alpha, ValueSource source) {
  if (!(alpha > 0.0 && alpha <= 1.0))
    return CoreError(ErrorKind::Computation, "alpha not in (0, 1], is " + util::number_text(alpha));
  OV_ASSIGN(const std::vector<double>* values, selected(s, source));
  const std::size_t n = values->size();
  if (n == 0) return std::nan("");
  const std::size_t k = std::min(saturating_ceil(alpha * static_cast<double>(n)), n);
  std::vector<double> copy = *values;
  auto less = [](double a, double b) { return total_order_key(a) < total_order_key(b); };
  std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(k - 1), copy.end(), less);
  double sum = -0.0;
  for (std::size_t i = 0; i < k; ++i) sum += copy[i];
  return sum * (1.0 / static_cast<double>(k));
}

Result<double> feasibility_ratio(const Solution& s) {
  if (!s.feasible) return CoreError(ErrorKind::Computation, "feasible is not set.");
  const std::size_t m = std::min(s.feasible->size(), s.counts.size());
  if (m == 0) return std::nan("");
  // Exact sums: a 64-bit sum of large counts would saturate (or wrap) and
  // skew the ratio.
  util::uint128_t total = 0;
  util::uint128_t feasible = 0;
  for (std::size_t i = 0; i < m; ++i) {
    total += s.counts[i];
    if ((*s.feasible)[i]) feasible += s.counts[i];
  }
  return static_cast<double>(feasible) / static_cast<double>(total);
}

Result<std::string> highest_constraint_violation(const Solution& s) {
  if (s.constraints.empty()) return CoreError(ErrorKind::Computation, "constraints is not set.");
  const std::string* worst = nullptr;
  std::size_t worst_count = 0;
  for (const auto& [name, flags] : s.constraints) {
    const auto violated = static_cast<std::size_t>(std::count(flags.begin(), flags.end(), std::uint8_t{0}));
    if (worst == nullptr || violated > worst_count) {
      worst = &name;
      worst_count = violated;
    }
  }
  return *worst;
}

std::optional<std::vector<std::size_t>> best_samples(const Solution& s) {
  if (!s.obj_values || !s.feasible) return std::nullopt;
  const std::vector<double>& values = *s.obj_values;
  const FlagList& feasible = *s.feasible;
  const std::size_t m = std::min(values.size(), feasible.size());
  const bool maximize = s.sense == Sense::Max;
  // A NaN decides nothing: the best value is the best number among the
  // feasible samples, and NaN only when every feasible value is NaN.
  bool any_feasible = false;
  std::optional<double> best;
  for (std::size_t i = 0; i < m; ++i) {
    if (!feasible[i]) continue;
    any_feasible = true;
    const double v = values[i];
    if (std::isnan(v)) continue;
    if (!best) {
      best = v;
      continue;
    }
    const std::int64_t key = total_order_key(v);
    const std::int64_t best_key = total_order_key(*best);
    if (maximize ? key > best_key : key < best_key) best = v;
  }
  if (!any_feasible) return std::nullopt;
  if (!best) return std::vector<std::size_t>{};
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < m; ++i)
    if (feasible[i] && close_to_best(values[i], *best)) out.push_back(i);
  return out;
}

}  // namespace ov::core
