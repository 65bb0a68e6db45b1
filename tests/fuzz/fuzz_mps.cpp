// The MPS reader. A model read is written as MPS, which must read back to a
// model written the same way.
#include "formats/mps/mps_reader.hpp"
#include "formats/mps/mps_writer.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ov::formats;
  fuzz::check_text_round_trip(
      fuzz::as_text(data, size), [](std::string_view text) { return read_mps(text); },
      [](const ov::core::Model& m) { return write_mps(m); }, "MPS");
  return 0;
}
