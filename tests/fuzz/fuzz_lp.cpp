// The LP reader. A model read is written as LP, which must read back to a
// model written the same way.
#include "fuzz_support.hpp"
#include "translate/lp/lp_reader.hpp"
#include "translate/lp/lp_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ov::translate;
  fuzz::check_text_round_trip(
      fuzz::as_text(data, size), [](std::string_view text) { return read_lp(text); },
      [](const ov::core::Model& m) { return write_lp(m); }, "LP");
  return 0;
}
