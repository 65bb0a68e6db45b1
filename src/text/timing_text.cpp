/*
 * Writes a timing as a debug-style record: the total, then each named entry with its durations
 * summed, the entries separated by commas.
 */
#include "text/timing_text.hpp"

#include "util/float_text.hpp"

namespace ov::text {

std::string render_timing(const core::Timing& timing) {
  std::string out = "Timing(total=";
  util::append_debug_text(out, timing.total);
  out += ", ";
  // This suppresses the separator before the first entry, since one already follows the total.
  bool first = true;
  for (const auto& [name, durations] : timing.timings) {
    if (!first) out += ", ";
    first = false;
    // Summing from -0.0 keeps an empty list's sum negative zero.
    double sum = -0.0;
    for (double d : durations) sum += d;
    out += name;
    out += '=';
    util::append_debug_text(out, sum);
  }
  out += ')';
  return out;
}

}  // namespace ov::text
