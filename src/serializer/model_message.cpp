#include "serializer/model_message.hpp"

#include "core/model.hpp"
#include "serializer/constraint_collection_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/serializer.hpp"

namespace ov::ser {
namespace {

struct Field {
  enum : std::uint32_t { objective = 1, constraints = 2, environment = 3, name = 4, sense = 5 };
};

}  // namespace

namespace {

// Calls `write(emit)` with the routine that emits the model's message.
template <typename Write>
auto with_model_message(const core::Model& model, Write&& write) {
  const Bytes objective = encode_expression_v1(model.objective);
  const Bytes constraints = encode_constraint_collection_v1(model.constraints);
  const Bytes environment = model.environment_id.read(
      [](const core::Environment& env) { return encode_environment_v1(env); });
  return write([&](auto& out) {
    // The three parts go in as nested payloads, written in place.
    nested_field(out, Field::objective, objective);
    nested_field(out, Field::constraints, constraints);
    nested_field(out, Field::environment, environment);
    if (!model.name.empty()) out.string_field(Field::name, model.name);
    out.string_field(Field::sense, core::sense_text(model.sense));
  });
}

}  // namespace

Bytes write_model_message(const core::Model& model) {
  return with_model_message(model, [](auto&& emit) { return wire::encode(emit); });
}

Result<Bytes> encode_model(const core::Model& model, bool compress,
                           std::optional<std::int32_t> level) {
  OV_TRY(model.environment_id.read(
      [](const core::Environment& env) { return check_environment_encodable(env); }));
  return with_model_message(
      model, [&](auto&& emit) { return encode_blob_with(emit, compress, level, 0); });
}

Result<core::Model> decode_model_message(ByteView bytes) {
  ByteView objective, constraints, environment;
  std::string_view name, sense;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerModel", field); };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case Field::objective: return in(r.read_bytes(wt, objective), "objective");
      case Field::constraints: return in(r.read_bytes(wt, constraints), "constraints");
      case Field::environment: return in(r.read_bytes(wt, environment), "environment");
      case Field::name: return in(r.read_string(wt, name), "name");
      case Field::sense: return in(r.read_string(wt, sense), "sense");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());

  OV_ASSIGN(core::Sense parsed_sense, parse_sense(sense));
  OV_ASSIGN(core::Environment env, decode_nested_environment(environment));
  core::SharedEnvironment shared(std::move(env));
  core::Model model = core::Model::new_(std::string(name), parsed_sense, shared);
  OV_ASSIGN(model.objective, decode_nested_expression(objective, shared));
  OV_ASSIGN(model.constraints, decode_nested_constraint_collection(constraints, shared));
  return model;
}

ReadResult<core::Model> decode_model(ByteView blob) {
  // One message format: the version tag is not looked at.
  return read_blob<core::Model>(blob,
                                [](const PayloadView& p) { return decode_model_message(p.data); });
}

}  // namespace ov::ser
