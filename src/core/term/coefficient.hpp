// Coefficients are 64-bit floats compared exactly. A coefficient is zero when
// it compares equal to 0.0 under IEEE comparison: -0.0 is zero, NaN is not.
//
// An offset that is zero is an absent constant term, not a number taking
// part in a product: times an infinite or NaN factor it stays a zero, signed
// as a finite factor of that sign would sign it, where the plain product
// would be NaN. Scaling and products of expressions take their offsets'
// products from scale_offset and times_offset.
#pragma once

#include <cmath>

namespace ov::core {

inline bool is_zero(double c) { return c == 0.0; }

// The zero an absent constant term times a non-finite factor gives.
inline double absent_times(double zero, double factor) {
  return std::signbit(zero) != std::signbit(factor) ? -0.0 : 0.0;
}

// An offset times a number that is no offset (a scaling factor): a zero
// factor still makes an infinite offset NaN.
inline double scale_offset(double offset, double x) {
  if (is_zero(offset) && !std::isfinite(x)) return absent_times(offset, x);
  return offset * x;
}

// A product in which one factor, or both, is an offset.
inline double times_offset(double a, double b) {
  if (is_zero(a) && !std::isfinite(b)) return absent_times(a, b);
  if (is_zero(b) && !std::isfinite(a)) return absent_times(b, a);
  return a * b;
}

}  // namespace ov::core
