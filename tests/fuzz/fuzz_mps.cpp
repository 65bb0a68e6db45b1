// The MPS reader. A model read is written as MPS, which must read back to a
// model written the same way.
#include "fuzz_support.hpp"
#include "translate/mps/mps_reader.hpp"
#include "translate/mps/mps_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ov::translate;
  auto model = read_mps(fuzz::as_text(data, size));
  if (!model.ok()) return 0;
  auto text = write_mps(model.value());
  if (!text.ok()) return 0;
  auto again = read_mps(text.value());
  fuzz::require(again.ok(), "a written MPS model reads back");
  auto rewritten = write_mps(again.value());
  fuzz::require(rewritten.ok() && rewritten.value() == text.value(),
                "a written MPS model reads back to the same text");
  return 0;
}
