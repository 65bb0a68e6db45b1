// Writes the seed corpora of the fuzz harnesses: small valid inputs made by
// the writers (blobs, bare messages, nested payloads, records, artifacts,
// LP and MPS text) plus a few version-0 messages, which no writer makes.
// Usage: fuzz_make_seeds <corpus dir>; the output is committed.
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/model.hpp"
#include "serializer/constraint_collection_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/model_message.hpp"
#include "serializer/record_message.hpp"
#include "serializer/serializer.hpp"
#include "serializer/solution_message.hpp"
#include "serializer/timing_message.hpp"
#include "passes/adapter_blob.hpp"
#include "passes/builtin_ids.hpp"
#include "passes/builtin_passes.hpp"
#include "formats/lp/lp_writer.hpp"
#include "formats/mps/mps_writer.hpp"
#include "../fuzz_support.hpp"

namespace {

using namespace ov;
using ser::Bytes;
namespace fs = std::filesystem;

// Set once in main from argv[1]. Every seed is written below it, in one subdirectory per harness.
fs::path g_root;

// Creates the harness directory if needed and writes the bytes unchanged, in binary mode, to
// seed-<name>. An existing file with the same name is replaced.
void put(const std::string& harness, const std::string& name, ser::ByteView bytes) {
  const fs::path dir = g_root / harness;
  fs::create_directories(dir);
  std::ofstream(dir / ("seed-" + name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Text seeds are stored as their raw characters, with no terminator added.
void put_text(const std::string& harness, const std::string& name, std::string_view text) {
  put(harness, name, ser::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// A seed of the message harness: the reader's number, then its input.
void put_message(unsigned reader, const std::string& name, ser::ByteView bytes) {
  // The reader number becomes the first byte, which fuzz::select reduces modulo the harness's
  // reader count. For example, reader 13 is the byte 13 followed by the message.
  Bytes with(1, static_cast<std::uint8_t>(reader));
  with.insert(with.end(), bytes.begin(), bytes.end());
  put("fuzz_messages", name, with);
}
// Same layout as put_message: one kind byte, then the artifact bytes, written under
// fuzz_artifacts.
void put_artifact(unsigned kind, const std::string& name, ser::ByteView bytes) {
  Bytes with(1, static_cast<std::uint8_t>(kind));
  with.insert(with.end(), bytes.begin(), bytes.end());
  put("fuzz_artifacts", name, with);
}

// min 2x + 3xr - n + 0.5 s.t. x + n >= 1 ("lower"), r - ~x == 0 ("link"),
// The text formats take neither spin nor inverted binary variables: their
// model has an environment without y, and x in place of ~x.
core::Model sample_model(bool text_formats = false) {
  using namespace core;
  // Binary models reuse fuzz::sample_environment, which includes y and ~x. Text models start from
  // an empty environment and add only x, n and r, with the same names and bounds.
  SharedEnvironment env = text_formats ? SharedEnvironment() : fuzz::sample_environment();
  if (text_formats) {
    (void)env.add_variable("x", Vtype::Binary, std::nullopt).value();
    (void)env.add_variable("n", Vtype::Integer, LazyBounds{LazyBound::of(-2), LazyBound::of(9)})
        .value();
    (void)env.add_variable("r", Vtype::Real, std::nullopt).value();
  }
  // Looks variables up by name because the two environments give them different indices. value()
  // requires the name to exist in the environment.
  const auto at = [&](const char* name) { return env.get_variable(name).value().index(); };
  Model m = Model::new_("knap", Sense::Min, env);
  m.objective.linear.add(at("x"), 2.0);
  m.objective.linear.add(at("n"), -1.0);
  // emplace() creates the quadratic part, and entry(x, r) then adds 3 to the x·r coefficient.
  m.objective.quadratic.emplace().entry(at("x"), at("r")) += 3.0;
  m.objective.offset = 0.5;
  Expression lower(env);
  lower.linear.add(at("x"), 1.0);
  lower.linear.add(at("n"), 1.0);
  (void)m.constraints.add(Constraint::new_(lower, 1.0, Comparator::Ge, "lower").value(),
                          std::nullopt);
  Expression link(env);
  link.linear.add(at("r"), 1.0);
  // In the text model this row reads r - x == 0, since ~x is absent there.
  link.linear.add(at(text_formats ? "x" : "~x"), -1.0);
  (void)m.constraints.add(Constraint::new_(link, 0.0, Comparator::Eq, "link").value(),
                          std::nullopt);
  return m;
}

void messages() {
  const core::Model m = sample_model();
  // Each current-format encoder is written twice, uncompressed and compressed, giving -plain and
  // -zstd seeds.
  for (bool compress : {false, true}) {
    const std::string how = compress ? "-zstd" : "-plain";
    // read copies the Environment out of the shared handle, because encode_environment takes the
    // environment itself.
    put_message(0, "environment" + how,
                ser::encode_environment(m.environment_id.read([](const auto& e) { return e; }),
                                        compress, std::nullopt)
                    .value());
    put_message(4, "expression" + how, ser::encode_expression(m.objective, compress, {}).value());
    put_message(8, "constraints" + how,
                ser::encode_constraint_collection(m.constraints, compress, {}).value());
    put_message(12, "model" + how, ser::encode_model(m, compress, {}).value());
  }
  // Each v1 encoding is seeded twice: bare, and wrapped by wrap_nested_versioned, under
  // neighbouring reader numbers (2/3, 6/7, 10/11).
  const Bytes env = m.environment_id.read(
      [](const core::Environment& e) { return ser::encode_environment_v1(e); });
  put_message(2, "environment-v1", env);
  put_message(3, "environment-nested", ser::wrap_nested_versioned(env));
  // Built field by field with wire::encode. The field numbers must match what reader 1 decodes.
  put_message(1, "environment-v0",
              ser::wire::encode([](auto& out) {  // binary 0 "x", 1 "y"; inverted 2 "~x"
                const std::uint8_t binaries[] = {0, 1}, inverted[] = {2};
                out.bytes_field(3, binaries);
                out.string_field(7, "x");
                out.string_field(7, "y");
                out.bytes_field(21, inverted);
                out.string_field(22, "~x");
              }));
  const Bytes expr = ser::encode_expression_v1(m.objective);
  put_message(6, "expression-v1", expr);
  put_message(7, "expression-nested", ser::wrap_nested_versioned(expr));
  put_message(5, "expression-v0", ser::wire::encode([](auto& out) {  // dense, one quadratic row
                // Three active flags plus three doubles. The doubles are copied as raw bytes in
                // host byte order.
                const std::uint8_t active[] = {1, 0, 1};
                out.bytes_field(2, active);
                out.double_field(3, 0.25);
                const double linear[] = {1.0, 2.0, 3.0};
                out.bytes_field(4, ser::ByteView(reinterpret_cast<const std::uint8_t*>(linear),
                                                 sizeof linear));
              }));
  const Bytes cc = ser::encode_constraint_collection_v1(m.constraints);
  put_message(10, "constraints-v1", cc);
  put_message(11, "constraints-nested", ser::wrap_nested_versioned(cc));
  put_message(13, "model-message", ser::write_model_message(m));

  // A timing is attached so the solution seeds also carry one.
  core::Solution s = fuzz::sample_solution();
  core::Timing t = core::Timing::from_total(1.5);
  t.start = ser::seconds_to_time(1.7e9).value();
  // end is 1.5 seconds after start, matching the total given to from_total.
  t.end = ser::seconds_to_time(1.7e9 + 1.5).value();
  t.timings.emplace("qpu", std::vector<double>{0.25, 0.5});
  s.timing = t;
  for (bool compress : {false, true}) {
    put_message(14, compress ? "solution-zstd" : "solution-plain",
                ser::encode_solution(s, compress, {}).value());
  }
  put_message(16, "solution-v1", ser::write_solution_message_v1(s).value());
  put_message(15, "solution-v0", ser::wire::encode([](auto& out) {
                // Built field by field like the other hand-made messages. The column names are
                // written as separate string fields, in the same order as the types.
                out.varint_field(1, 2);  // two samples of a binary "a" and an integer "n"
                const std::uint8_t types[] = {0, 2}, bins[] = {0, 1}, ints[] = {6, 3};
                out.bytes_field(3, types);
                out.bytes_field(4, bins);
                out.bytes_field(6, ints);
                out.string_field(15, "a");
                out.string_field(15, "n");
                out.string_field(18, "Maximize");
              }));
  // Reader 17 gets two seeds, the v1 encoding and a two-field hand-built message.
  put_message(17, "timing-v1", ser::encode_timing_v1(t).value());
  put_message(17, "timing-v0", ser::wire::encode([](auto& out) {
                out.double_field(1, 10.5);
                out.double_field(2, 12.0);
              }));
}

// Each artifact is written twice under the same kind byte, once through encode_artifact and once
// as the bare artifact_message.
void artifacts_and_records() {
  using namespace pipeline;
  namespace ids = passes::ids;
  passes::BinarySpinPassArtifact spin;
  spin.map.emplace("x", "s_x");
  passes::IntegerToBinaryArtifact ib;
  // The names n_b0, n_b1 and s0 match columns of fuzz::sample_solution, so fuzz_record's backward
  // mapping meets them in its sample.
  passes::WeightMap w;
  w.emplace("n_b0", 1);
  w.emplace("n_b1", 2);
  ib.varmap.emplace("n", std::move(w));
  ib.offsetmap.emplace("n", -2);
  const passes::LeToEqConstraintsArtifact le{{"s0"}};
  const passes::ChangeSensePassArtifact cs{true};

  put_artifact(0, "change-sense", passes::encode_artifact(cs).value());
  put_artifact(0, "change-sense-bare", passes::artifact_message(cs));
  put_artifact(1, "binary-spin", passes::encode_artifact(spin).value());
  put_artifact(1, "binary-spin-bare", passes::artifact_message(spin));
  put_artifact(2, "integer-to-binary", passes::encode_artifact(ib).value());
  put_artifact(2, "integer-to-binary-bare", passes::artifact_message(ib));
  put_artifact(3, "le-to-eq", passes::encode_artifact(le).value());
  put_artifact(3, "le-to-eq-bare", passes::artifact_message(le));
  const auto adapter =
      passes::write_pta1_blob({"mod", "Art"}, "payload", {"mod.passes", "Pass"}).value();
  put_artifact(4, "adapter", adapter);

  // Pairs a pass tag with encoded artifact bytes, the form every transform entry below carries.
  const auto erased = [](std::string_view tag, Bytes data) {
    return ErasedArtifact{std::string(tag), std::move(data)};
  };
  // This record is nested as the "pipe" entry below, so the seed holds a record inside a record.
  TransformationRecord inner{{
      PassEntry::transform(std::string(passes::IntegerToBinaryPass::kId), "itb",
                           erased(passes::IntegerToBinaryPass::kTag, passes::encode_artifact(ib).value())),
      PassEntry::analysis("specs"),
  }};
  // Uses each PassEntry constructor called in this file: transform, pipeline, composite,
  // control_flow with its own record, meta_analysis, and an adapter transform carrying the pta1
  // blob.
  TransformationRecord record{{
      PassEntry::transform(std::string(passes::BinarySpinPass::kId), "bs",
                           erased(passes::BinarySpinPass::kTag, passes::encode_artifact(spin).value())),
      PassEntry::pipeline("pipe", inner),
      PassEntry::composite(std::string(passes::LeToEqConstraintsPass::kId), "le",
                           erased(passes::LeToEqConstraintsPass::kTag, passes::encode_artifact(le).value())),
      PassEntry::control_flow("choose", "plan",
                              TransformationRecord{{PassEntry::transform(
                                  std::string(passes::ChangeSensePass::kId), "cs",
                                  erased(passes::ChangeSensePass::kTag, passes::encode_artifact(cs).value()))}}),
      PassEntry::meta_analysis("meta"),
      PassEntry::transform(std::string(ids::kPyTransformationAdapter), "py",
                           erased(ids::kPyAdapterArtifact, adapter)),
  }};
  // The same record is written uncompressed and compressed.
  put("fuzz_record", "record-plain", ser::encode_record_blob(record, false, {}).value());
  put("fuzz_record", "record-zstd", ser::encode_record_blob(record, true, {}).value());
}

void envelope() {
  const Bytes message = ser::write_model_message(sample_model());
  put("fuzz_envelope", "blob-plain", ser::encode_blob(message, false, {}, 1).value());
  put("fuzz_envelope", "blob-zstd", ser::encode_blob(message, true, {}, 0).value());
  put("fuzz_envelope", "nested", ser::wrap_nested_versioned(message));
  // Raw frames: one small, one whose content passes the harness's cap.
  for (std::size_t n : {std::size_t{300}, std::size_t{100000}}) {
    // n bytes all equal to 7, compressed at level 3. Repetitive content keeps even the 100000-byte
    // input's frame small.
    const Bytes content(n, 7);
    // ZSTD_compressBound gives room for the worst case. resize then trims the buffer to the size
    // ZSTD_compress returns.
    Bytes frame(ZSTD_compressBound(n));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), content.data(), n, 3));
    put("fuzz_envelope", "frame-" + std::to_string(n), frame);
  }
}

void translations() {
  // The text variant, which has no spin or inverted variable, so both writers' value() calls see a
  // model they accept.
  const core::Model m = sample_model(true);
  put_text("fuzz_lp", "written", formats::write_lp(m).value());
  put_text("fuzz_mps", "written", formats::write_mps(m).value());
}

}  // namespace

// Requires exactly one argument and exits with 2 otherwise. The four writers fill disjoint harness
// directories, so their order does not change the output.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  messages();
  artifacts_and_records();
  envelope();
  translations();
  return 0;
}
