// The direction of optimisation, on its own so that headers naming it need
// not read all of the solutions'.
#pragma once

#include <cstdint>
#include <string_view>

namespace ov::core {

enum class Sense : std::uint8_t { Min = 0, Max = 1 };

// "Minimize", "Maximize".
std::string_view sense_text(Sense s);

}  // namespace ov::core
