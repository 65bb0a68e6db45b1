// The LP reader. A model read is written as LP, which must read back to a
// model written the same way.
#include "fuzz_support.hpp"
#include "translate/lp/lp_reader.hpp"
#include "translate/lp/lp_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ov::translate;
  auto model = read_lp(fuzz::as_text(data, size));
  if (!model.ok()) return 0;
  auto text = write_lp(model.value());
  if (!text.ok()) return 0;
  auto again = read_lp(text.value());
  fuzz::require(again.ok(), "a written LP model reads back");
  auto rewritten = write_lp(again.value());
  fuzz::require(rewritten.ok() && rewritten.value() == text.value(),
                "a written LP model reads back to the same text");
  return 0;
}
