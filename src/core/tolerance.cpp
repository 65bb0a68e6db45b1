/*
 * Maps comparators to their text forms and applies the tolerance rule. resolve_tolerance validates
 * an optional tolerance, holds_with_tolerance tests one comparison under it, and
 * compare_with_tolerance and within_bounds are built on these two.
 */
#include "core/tolerance.hpp"

#include <algorithm>
#include <cmath>

namespace ov::core {

std::string_view comparator_text(Comparator c) {
  switch (c) {
    case Comparator::Eq: return "==";
    case Comparator::Le: return "<=";
    case Comparator::Ge: return ">=";
  }
  // This is reached only for a value outside the three enumerators, which gets the Eq form.
  return "==";
}

std::string_view comparator_name(Comparator c) {
  switch (c) {
    case Comparator::Eq: return "Eq";
    case Comparator::Le: return "Le";
    case Comparator::Ge: return "Ge";
  }
  return "Eq";
}

CoreError invalid_tolerance() {
  return CoreError(ErrorKind::InvalidTolerance, "tol must be in [0.0, 1.0).");
}

Result<double> resolve_tolerance(std::optional<double> tol) {
  if (!tol) return kDefaultTolerance;
  const double t = *tol;
  // Written so that NaN fails too.
  if (!(std::isfinite(t) && t >= 0.0 && t < 1.0)) return invalid_tolerance();
  return t;
}

bool holds_with_tolerance(Comparator c, double lhs, double rhs, double tol) {
  double violation = 0.0;
  switch (c) {
    case Comparator::Eq:
      // The exact test runs first, so equal infinities hold before the finiteness check below
      // could reject them.
      if (lhs == rhs) return true;
      violation = std::fabs(lhs - rhs);
      break;
    case Comparator::Le:
      if (lhs <= rhs) return true;
      violation = lhs - rhs;
      break;
    case Comparator::Ge:
      if (lhs >= rhs) return true;
      violation = rhs - lhs;
      break;
  }
  // Any infinity or NaN that failed the exact test fails here.
  if (!std::isfinite(lhs) || !std::isfinite(rhs)) return false;
  const double scale = std::max({1.0, std::fabs(lhs), std::fabs(rhs)});
  // For example, Eq with lhs 3.0, rhs 3.5 and tol 0.25 gives violation 0.5 against 3.5 * 2^-52 +
  // 0.25, so it fails; with tol 0.6 it holds.
  return violation <= scale * kMachineEpsilon + tol;
}

Result<bool> compare_with_tolerance(Comparator c, double lhs, double rhs,
                                    std::optional<double> tol) {
  OV_ASSIGN(const double t, resolve_tolerance(tol));
  return holds_with_tolerance(c, lhs, rhs, t);
}

bool within_bounds(double v, const Bounds& bounds, double tol) {
  // The lower side is tested as v >= lower and the upper side as v <= upper, both under the same
  // tolerance.
  if (bounds.lower.is_value() && !holds_with_tolerance(Comparator::Ge, v, bounds.lower.value, tol))
    return false;
  if (bounds.upper.is_value() && !holds_with_tolerance(Comparator::Le, v, bounds.upper.value, tol))
    return false;
  return true;
}

}  // namespace ov::core
