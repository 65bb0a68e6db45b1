/*
 * Writes and reads the model message: an objective expression, a constraint collection and an
 * environment, plus a name and a sense text. Writing encodes each of the three parts to its own
 * bytes first, so the writer can be sized exactly before the parts are copied in as nested
 * payloads. encode_model adds an environment check and the blob envelope. Reading collects the
 * fields as views, then decodes the environment before the objective and constraints, which are
 * decoded against it.
 */
#include "serializer/model.hpp"

#include "serializer/serializer.hpp"
#include "serializer/solution_common.hpp"
#include "serializer/versions/v1/constraint.hpp"
#include "serializer/versions/v1/environment.hpp"
#include "serializer/versions/v1/expression.hpp"

namespace ov::ser {

Bytes write_model_message(const core::Model& model) {
  const Bytes objective = encode_expression_v1(model.objective);
  const Bytes constraints = encode_constraint_collection_v1(model.constraints);
  // The environment is encoded under its read lock.
  const Bytes environment = model.environment_id.read(
      [](const core::Environment& env) { return encode_environment_v1(env); });
  const std::string_view sense = core::sense_text(model.sense);

  // The three parts go in as nested payloads, written in place.
  const std::size_t parts[] = {nested_size(objective.size()), nested_size(constraints.size()),
                               nested_size(environment.size())};
  // The exact total lets the writer allocate once. The name counts only when it will be written,
  // while the sense always counts.
  std::size_t size = wire::delimited_size(1, parts[0]) + wire::delimited_size(2, parts[1]) +
                     wire::delimited_size(3, parts[2]) + wire::delimited_size(5, sense.size());
  if (!model.name.empty()) size += wire::delimited_size(4, model.name.size());
  wire::Writer w(size);
  w.delimited_header(1, parts[0]);
  write_nested(w, objective);
  w.delimited_header(2, parts[1]);
  write_nested(w, constraints);
  w.delimited_header(3, parts[2]);
  write_nested(w, environment);
  // An empty name is left out, and the reader then keeps an empty name.
  if (!model.name.empty()) w.string_field(4, model.name);
  w.string_field(5, sense);
  return std::move(w).finish();
}

Result<Bytes> encode_model(const core::Model& model, bool compress,
                           std::optional<std::int32_t> level) {
  // The environment is checked before anything is written, so an environment that fails the check
  // returns that error and no bytes.
  OV_TRY(model.environment_id.read(
      [](const core::Environment& env) { return check_environment_encodable(env); }));
  return encode_blob(write_model_message(model), compress, level, 0);
}

Result<core::Model> decode_model_message(ByteView bytes) {
  ByteView objective, constraints, environment;
  std::string_view name, sense;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerModel", field); };
  // The parts are only kept as views here, so fields may arrive in any order. Decoding waits until
  // every field has been read.
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case 1: return in(r.read_bytes(wt, objective), "objective");
      case 2: return in(r.read_bytes(wt, constraints), "constraints");
      case 3: return in(r.read_bytes(wt, environment), "environment");
      case 4: return in(r.read_string(wt, name), "name");
      case 5: return in(r.read_string(wt, sense), "sense");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());

  // The environment must exist before the objective and constraints, whose indices are checked
  // against it. All three share the one SharedEnvironment.
  OV_ASSIGN(core::Sense parsed_sense, detail::parse_sense(sense));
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
