// Glue shared by the fuzz harnesses: the input as bytes or text, the first
// byte as a selector, a property check whose failure libFuzzer reports as a
// crash, the round trip of the text formats, and the small environment and solution that decoded values are
// read against or mapped on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/environment.hpp"
#include "core/model.hpp"
#include "core/model_eval.hpp"
#include "core/solution.hpp"
#include "core/solution_random.hpp"
#include "formats/lp/lp_writer.hpp"
#include "formats/mps/mps_writer.hpp"
#include "formats/qubo/bqm.hpp"
#include "formats/qubo/qubo.hpp"
#include "serializer/wire.hpp"

namespace fuzz {

using ov::ser::wire::ByteView;

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first byte picks one of `choices` readers, the rest is its input.
struct Selected {
  unsigned choice = 0;
  ByteView rest;
};
inline Selected select(const std::uint8_t* data, std::size_t size, unsigned choices) {
  if (size == 0) return {0, {}};
  return {data[0] % choices, ByteView(data + 1, size - 1)};
}

// A property every accepted input must keep; a violation is a finding.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

// A text reader and its writer: a model read is written, and the text must
// read back to a model written as the same text. `format` names the text in
// the findings ("LP", "MPS").
template <class Read, class Write>
void check_text_round_trip(std::string_view input, Read read, Write write, const std::string& format) {
  auto model = read(input);
  if (!model.ok()) return;
  auto text = write(model.value());
  if (!text.ok()) return;
  auto again = read(text.value());
  require(again.ok(), ("a written " + format + " model reads back").c_str());
  auto rewritten = write(again.value());
  require(rewritten.ok() && rewritten.value() == text.value(),
          ("a written " + format + " model reads back to the same text").c_str());
}

// x (Binary), y (Spin), n (Integer in [-2, 9]), r (Real) and ~x, at indices
// 0 to 4.
inline ov::core::SharedEnvironment sample_environment() {
  using namespace ov::core;
  SharedEnvironment env;
  const VarRef x = env.add_variable("x", Vtype::Binary, std::nullopt).value();
  (void)env.add_variable("y", Vtype::Spin, std::nullopt).value();
  (void)env.add_variable("n", Vtype::Integer, LazyBounds{LazyBound::of(-2), LazyBound::of(9)})
      .value();
  (void)env.add_variable("r", Vtype::Real, std::nullopt).value();
  (void)x.not_().value();
  return env;
}

// Two samples over columns of every kind; the names are those the seed
// artifacts refer to.
inline ov::core::Solution sample_solution() {
  using namespace ov::core;
  Solution s;
  s.samples.insert("x", SampleColumn{ColumnKind::Binary, {0, 1}});
  s.samples.insert("y", SampleColumn{ColumnKind::Spin, {-1, 1}});
  s.samples.insert("n", SampleColumn{ColumnKind::Integer, {3, -2}});
  s.samples.insert("r", SampleColumn{ColumnKind::Real, {0.5, -7.25}});
  s.samples.insert("n_b0", SampleColumn{ColumnKind::Binary, {1, 0}});
  s.samples.insert("n_b1", SampleColumn{ColumnKind::Binary, {0, 1}});
  s.samples.insert("s0", SampleColumn{ColumnKind::Real, {2, 0}});
  s.counts = {1, 2};
  s.obj_values = std::vector<double>{1.5, -3.0};
  s.feasible = FlagList{1, 0};
  s.constraints.emplace("c", FlagList{1, 0});
  return s;
}

// What a decoded model is used for: a random solution evaluated on it, and
// the writers and extractions. Their results do not matter here; their
// memory must follow the model's size (a decoded environment may carry any
// next index), which the fuzzer's malloc limit enforces.
inline void exercise_model(const ov::core::Model& model) {
  using namespace ov;
  if (auto sample = core::random_solution(model.environment_id, 2, 0); sample.ok()) {
    (void)model.evaluate(sample.value(), std::nullopt);
    (void)core::evaluate_on_samples(model.objective, sample.value());
    if (sample.value().num_samples() > 0) (void)model.violated_constraints(sample.value(), 0, std::nullopt);
  }
  (void)formats::write_lp(model);
  (void)formats::write_mps(model);
  (void)formats::extract_qubo(model);
  (void)formats::extract_bqm(model);
}

// A model over a decoded environment: the sum of its first variables (the
// environment's own size bounds the work).
inline void exercise_environment(const ov::core::Environment& decoded) {
  using namespace ov;
  const core::SharedEnvironment env(decoded);
  core::Model model = core::Model::new_(std::nullopt, core::Sense::Min, env);
  std::size_t taken = 0;
  for (const auto& [idx, var] : decoded.variables()) {
    if (++taken > 16) break;
    model.objective.linear.add(idx, 1.0);
  }
  exercise_model(model);
}

}  // namespace fuzz
