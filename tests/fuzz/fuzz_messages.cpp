// Every message reader of the serializer, chosen by the first input byte:
// whole blobs, bare messages of both versions and nested payloads. A value
// that is read and written again as a blob must read back, and write the
// same bytes again. Times are the exception: float seconds hold fewer digits
// than the clock's ticks, so a time may move by a tick when read back.
#include "fuzz_support.hpp"
#include "serializer/constraint_collection_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/model_message.hpp"
#include "serializer/serializer.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"

namespace {

using namespace ov;
using fuzz::require;
using ser::ByteView;

// SameBytes also requires a second write to give exactly the first blob. Readable stops once the
// blob reads back, for values whose bytes may shift on the way round.
enum class Rewrite { SameBytes, Readable };

// If the input did not read, or the value cannot be written, nothing is checked. Otherwise the
// value is written to blob B, and B must read back. Under SameBytes, writing that read-back value
// must give B again.
template <typename R, typename Write, typename ReadBlob>
void reads_back(const R& first, Write write, ReadBlob read_blob, const char* what,
                Rewrite rewrite = Rewrite::SameBytes) {
  if (!first.ok()) return;
  // A value that reads but cannot be written is not treated as a failure here.
  auto blob = write(first.value());
  if (!blob.ok()) return;
  auto again = read_blob(ByteView(blob.value()));
  require(again.ok(), what);
  if (rewrite == Rewrite::Readable) return;
  auto rewritten = write(again.value());
  require(rewritten.ok() && rewritten.value() == blob.value(), what);
}

// The environment is exercised before the round trip, so reading it is tested even when it cannot
// be written.
void environment(const auto& read) {
  if (read.ok()) fuzz::exercise_environment(read.value());
  reads_back(
      read, [](const core::Environment& e) { return ser::encode_environment(e, false, {}); },
      [](ByteView b) { return ser::decode_environment(b); }, "environment reads back");
}

// Both the input and the blob read back are decoded against the same sample environment.
void expression(const auto& read, const core::SharedEnvironment& env) {
  reads_back(
      read, [](const core::Expression& e) { return ser::encode_expression(e, false, {}); },
      [&](ByteView b) { return ser::decode_expression(b, env); }, "expression reads back");
}

void constraints(const auto& read, const core::SharedEnvironment& env) {
  reads_back(
      read,
      [](const core::ConstraintCollection& c) {
        return ser::encode_constraint_collection(c, false, {});
      },
      [&](ByteView b) { return ser::decode_constraint_collection(b, env); },
      "constraints read back");
}

void model(const auto& read) {
  if (read.ok()) fuzz::exercise_model(read.value());
  reads_back(
      read, [](const core::Model& m) { return ser::encode_model(m, false, {}); },
      [](ByteView b) { return ser::decode_model(b); }, "model reads back");
}

// The first check uses Readable because the timing inside a solution may move by a tick when it is
// read back.
void solution(const auto& read) {
  reads_back(
      read, [](const core::Solution& s) { return ser::encode_solution(s, false, {}); },
      [](ByteView b) { return ser::decode_solution(b); }, "solution reads back",
      Rewrite::Readable);
  // Without its timing, the same bytes again.
  reads_back(
      read,
      [](core::Solution s) {
        // With the timing cleared, no float seconds remain, so the rewritten bytes must match
        // exactly.
        s.timing.reset();
        return ser::encode_solution(s, false, {});
      },
      [](ByteView b) { return ser::decode_solution(b); }, "solution rewrites the same bytes");
}

// Both timing versions are written with the v1 encoder and read back with the v1 decoder, and only
// readability is required because of tick rounding.
void timing(const auto& read) {
  reads_back(
      read, [](const core::Timing& t) { return ser::encode_timing_v1(t); },
      [](ByteView b) { return ser::decode_timing_v1(b); }, "timing reads back",
      Rewrite::Readable);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks one of eighteen cases, 0 to 17. Case 17 reads the same bytes as both
  // timing versions.
  const auto [choice, in] = fuzz::select(data, size, 18);
  // A fresh sample environment is built for each input, so expressions and constraints from
  // earlier inputs do not carry over.
  const core::SharedEnvironment env = fuzz::sample_environment();
  switch (choice) {
    case 0: environment(ser::decode_environment(in)); break;
    case 1: environment(ser::decode_environment_v0(in)); break;
    case 2: environment(ser::decode_environment_v1(in)); break;
    case 3: environment(ser::decode_nested_environment(in)); break;
    case 4: expression(ser::decode_expression(in, env), env); break;
    case 5: expression(ser::decode_expression_v0(in, env), env); break;
    case 6: expression(ser::decode_expression_v1(in, env), env); break;
    case 7: expression(ser::decode_nested_expression(in, env), env); break;
    case 8: constraints(ser::decode_constraint_collection(in, env), env); break;
    case 9: constraints(ser::decode_constraint_collection_v0(in, env), env); break;
    case 10: constraints(ser::decode_constraint_collection_v1(in, env), env); break;
    case 11: constraints(ser::decode_nested_constraint_collection(in, env), env); break;
    case 12: model(ser::decode_model(in)); break;
    case 13: model(ser::decode_model_message(in)); break;
    case 14: solution(ser::decode_solution(in)); break;
    case 15: solution(ser::decode_solution_v0(in)); break;
    case 16: solution(ser::decode_solution_message_v1(in)); break;
    case 17: timing(ser::decode_timing_v0(in)); timing(ser::decode_timing_v1(in)); break;
  }
  return 0;
}
