// Text of a timing.
#pragma once

#include <string>

#include "core/timing.hpp"

namespace ov::text {

// "Timing(total={}, {})": the total and "name=sum" per named entry, in the
// debug float form ("2.0", "1e-5"); an entry without durations sums to "-0.0".
std::string render_timing(const core::Timing& timing);

}  // namespace ov::text
