#include "serializer/model_message.hpp"

#include "core/model.hpp"
#include "serializer/constraint_collection_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/serializer.hpp"

namespace ov::ser {
namespace {

struct ModelField {
  enum : std::uint32_t { objective = 1, constraints = 2, environment = 3, name = 4, sense = 5 };
};

}  // namespace

namespace {

// The three parts of a model as message bytes.
struct ModelParts {
  Bytes objective, environment;
  std::vector<Bytes> constraints;  // in pieces, concatenated when written
};

// The reader refuses an index of a written term that the environment does
// not hold: a deleted variable (VariableNotExisting with its index; a twin
// leaves with its Binary, so the message carries every twin it holds).
// Under the environment's read lock.
Status check_variables_carried(const core::Model& model) {
  OV_TRY(model.objective.check_variables_held());
  for (const auto& [name, c] : model.constraints) OV_TRY(c.lhs.check_variables_held());
  return {};
}

// `check` refuses what the message cannot carry: first an expression of
// another environment (DifferentEnvironments; its indices would be read
// against the environment written beside it), then an inverted-binary
// variable without its binary counterpart (InvalidInversion), then a variable
// that the environment does not carry (VariableNotExisting).
Result<ModelParts> model_parts(const core::Model& model, bool check) {
  if (check) OV_TRY(model.check_own_environment());
  ModelParts parts;
  bool holds_twins = true;
  OV_TRY(model.environment_id.read([&](const core::Environment& env) -> Status {
    const EnvironmentMessageV1 message = build_environment_message_v1(env);
    holds_twins = message.holds_twins;
    if (check && holds_twins) OV_TRY(check_environment_encodable(env));
    if (check) OV_TRY(check_variables_carried(model));
    parts.environment = write_environment_message_v1(message);
    return {};
  }));
  // Without twins, each expression's variable count is its number of terms,
  // which saves a lookup per variable. The caller's model lock keeps the
  // expressions as they are, and a twin added since has an index none of
  // them holds, so the census stays true for them.
  const core::SharedEnvironment* twin_free = holds_twins ? nullptr : &model.environment_id;
  parts.objective = encode_expression_v1(model.objective, twin_free);
  parts.constraints = encode_constraint_collection_pieces_v1(model.constraints, twin_free);
  return parts;
}

template <typename Sink>
void emit_model(Sink& out, const core::Model& model, const ModelParts& parts) {
  // The three parts go in as nested payloads, written in place.
  nested_field(out, ModelField::objective, parts.objective);
  nested_field_with(out, ModelField::constraints, [&](auto& o) {
    for (const Bytes& piece : parts.constraints) o.raw(piece);
  });
  nested_field(out, ModelField::environment, parts.environment);
  if (!model.name.empty()) out.string_field(ModelField::name, model.name);
  out.string_field(ModelField::sense, core::sense_text(model.sense));
}

}  // namespace

Bytes write_model_message(const core::Model& model) {
  const ModelParts parts = model_parts(model, false).value();
  return wire::encode([&](auto& out) { emit_model(out, model, parts); });
}

Result<Bytes> encode_model(const core::Model& model, bool compress,
                           std::optional<std::int32_t> level) {
  OV_ASSIGN(const ModelParts parts, model_parts(model, true));
  return encode_blob_with([&](auto& out) { emit_model(out, model, parts); }, compress, level, 0);
}

Result<bool> encode_model_to(const core::Model& model, bool compress,
                             std::optional<std::int32_t> level, const BlobAllocator& allocate) {
  OV_ASSIGN(const ModelParts parts, model_parts(model, true));
  return write_blob_with([&](auto& out) { emit_model(out, model, parts); }, compress, level, 0,
                         allocate);
}

Result<core::Model> decode_model_message(ByteView bytes) {
  ByteView objective, constraints, environment;
  std::string_view name, sense;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerModel", field); };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case ModelField::objective: return in(r.read_bytes(wt, objective), "objective");
      case ModelField::constraints: return in(r.read_bytes(wt, constraints), "constraints");
      case ModelField::environment: return in(r.read_bytes(wt, environment), "environment");
      case ModelField::name: return in(r.read_string(wt, name), "name");
      case ModelField::sense: return in(r.read_string(wt, sense), "sense");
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
