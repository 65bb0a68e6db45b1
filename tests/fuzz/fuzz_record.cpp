// Transformation record blobs (entries, erased artifacts, nested records). A
// record read is written and read back unchanged, and a solution is mapped
// back through it with the built-in backward functions.
#include "fuzz_support.hpp"
#include "passes/builtin_passes.hpp"
#include "pipeline/registry.hpp"
#include "serializer/record_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ov;
  static const bool registered = [] {
    passes::register_core_backwards();
    return true;
  }();
  (void)registered;

  auto record = ser::decode_record_blob(ser::ByteView(data, size));
  if (!record.ok()) return 0;
  auto blob = ser::encode_record_blob(record.value(), false, std::nullopt);
  fuzz::require(blob.ok(), "a record read can be written");
  auto again = ser::decode_record_blob(blob.value());
  fuzz::require(again.ok() && again.value() == record.value(), "a record reads back unchanged");
  (void)pipeline::record_backward(record.value(), fuzz::sample_solution());
  return 0;
}
