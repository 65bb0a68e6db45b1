// Coefficients are 64-bit floats compared exactly. A coefficient is zero when
// it compares equal to 0.0 under IEEE comparison: -0.0 is zero, NaN is not.
#pragma once

namespace ov::core {

inline bool is_zero(double c) { return c == 0.0; }

}  // namespace ov::core
