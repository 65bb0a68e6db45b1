// The artifacts of the built-in passes and the adapter blob of passes
// written in Python, chosen by the first input byte. An artifact read is
// written and read back to the same value, and maps a solution back.
#include "fuzz_support.hpp"
#include "passes/adapter_blob.hpp"
#include "passes/binary_spin/binary_spin.hpp"
#include "passes/builtin_ids.hpp"
#include "passes/change_sense/change_sense.hpp"
#include "passes/integer_to_binary/integer_to_binary.hpp"
#include "passes/le_to_eq/le_to_eq.hpp"

namespace {

using namespace ov;
using fuzz::require;

// Inputs that fail to decode are skipped. An artifact that does decode must encode again and
// decode back to a value that `same` accepts. The backward mapping is then run on a sample
// solution and its result is discarded, so it is exercised only for crashes and assertion
// failures.
template <typename Artifact, typename Same, typename Backward>
void artifact(ser::ReadResult<Artifact> (*decode)(ser::ByteView), ser::ByteView in, Same same,
              Backward backward) {
  auto read = decode(in);
  if (!read.ok()) return;
  auto bytes = passes::encode_artifact(read.value());
  require(bytes.ok(), "an artifact read can be written");
  auto again = decode(bytes.value());
  require(again.ok() && same(again.value(), read.value()), "an artifact reads back unchanged");
  (void)backward(read.value(), fuzz::sample_solution());
}

// Compares with the artifact's own operator==, which is used for the change_sense and le_to_eq
// artifacts.
constexpr auto equal = [](const auto& a, const auto& b) { return a == b; };
// Compares through passes::same_artifact, which is used for the binary_spin and integer_to_binary
// artifacts.
constexpr auto same = [](const auto& a, const auto& b) { return passes::same_artifact(a, b); };

// The raw input is wrapped as an erased artifact carrying the Python adapter's type tag, so
// read_adapter_blob parses it as an adapter blob.
void adapter(ser::ByteView in) {
  pipeline::ErasedArtifact erased{std::string(passes::ids::kPyAdapterArtifact),
                                    {in.begin(), in.end()}};
  auto read = passes::read_adapter_blob(erased);
  if (!read.ok()) return;
  const passes::AdapterBlob& a = read.value();
  auto bytes = passes::write_pta1_blob(a.artifact_class, a.payload, a.pass_class);
  require(bytes.ok(), "an adapter blob read can be written");
  // A second artifact: `a` still views the first one's bytes.
  const pipeline::ErasedArtifact rewritten{erased.type_tag, std::move(bytes).value()};
  auto again = passes::read_adapter_blob(rewritten);
  require(again.ok(), "an adapter blob reads back");
  const passes::AdapterBlob& b = again.value();
  // Both class names are compared field by field, module and qualname, along with the payload,
  // because a blob that reads back must hold the same three parts.
  require(a.artifact_class.module == b.artifact_class.module &&
              a.artifact_class.qualname == b.artifact_class.qualname &&
              a.payload == b.payload && a.pass_class.module == b.pass_class.module &&
              a.pass_class.qualname == b.pass_class.qualname,
          "an adapter blob reads back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks one of five cases, 0 to 4, and the remaining bytes are the input for that
  // case.
  const auto [choice, in] = fuzz::select(data, size, 5);
  switch (choice) {
    case 0:
      artifact(&passes::decode_change_sense_artifact, in, equal, [](const auto& a, auto s) {
        return passes::change_sense_backward(a, std::move(s));
      });
      break;
    case 1: artifact(&passes::decode_binary_spin_artifact, in, same, &passes::binary_spin_backward); break;
    case 2:
      artifact(&passes::decode_integer_to_binary_artifact, in, same,
               &passes::integer_to_binary_backward);
      break;
    case 3: artifact(&passes::decode_le_to_eq_artifact, in, equal, &passes::le_to_eq_backward); break;
    case 4: adapter(in); break;
  }
  return 0;
}
