/*
 * Routes each serialized object to its versioned writer and reader. Writers check the value first,
 * so a refusal comes before any bytes or compression errors. They then wrap the version-1 message
 * in a blob stamped version 1, optionally compressed. Readers open either a whole blob through
 * read_blob or a nested field through open_nested, and pick the reader by payload tag. Solutions
 * are the exception: their writer builds the blob itself, and only a V0 tag reaches their
 * version-0 reader.
 */
#include "serializer/serializer.hpp"

#include "serializer/constraint_collection_message.hpp"
#include "serializer/environment_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/solution_message.hpp"

namespace ov::ser {
namespace {

// The trailing 1 is the envelope version stamped on every environment, expression and collection
// blob written here.
Result<Bytes> blob(Bytes message, bool compress, std::optional<std::int32_t> level) {
  return encode_blob(std::move(message), compress, level, 1);
}

// Each object: the version-1 reader for V1, the version-0 reader for V0 and
// Legacy.
Result<core::Environment> read_environment(const PayloadView& p) {
  // Any tag other than V1, meaning V0 or Legacy, falls through to the version-0 reader.
  if (p.tag == PayloadTag::V1) return decode_environment_v1(p.data);
  return decode_environment_v0(p.data);
}

Result<core::Expression> read_expression(const PayloadView& p, core::SharedEnvironment env) {
  if (p.tag == PayloadTag::V1) return decode_expression_v1(p.data, std::move(env));
  return decode_expression_v0(p.data, std::move(env));
}

Result<core::ConstraintCollection> read_collection(const PayloadView& p,
                                                   core::SharedEnvironment env) {
  if (p.tag == PayloadTag::V1) return decode_constraint_collection_v1(p.data, std::move(env));
  return decode_constraint_collection_v0(p.data, std::move(env));
}

}  // namespace

// Matching is exact and case-sensitive: "min" or "MINIMIZE" is refused with the enum-parse error.
Result<core::Sense> parse_sense(std::string_view text) {
  if (text == "Minimize" || text == "Min") return core::Sense::Min;
  if (text == "Maximize" || text == "Max") return core::Sense::Max;
  return CoreError::from_enum_parse();
}

Result<Bytes> encode_environment(const core::Environment& env, bool compress,
                                 std::optional<std::int32_t> level) {
  // The check runs before encoding, so an environment the message cannot carry is refused without
  // writing anything.
  OV_TRY(check_environment_encodable(env));
  return blob(encode_environment_v1(env), compress, level);
}

ReadResult<core::Environment> decode_environment(ByteView input) {
  return read_blob<core::Environment>(input, read_environment);
}

Result<core::Environment> decode_nested_environment(ByteView field) {
  return read_environment(open_nested(field));
}

Result<Bytes> encode_expression(const core::Expression& e, bool compress,
                                std::optional<std::int32_t> level) {
  // This check gives VariableNotExisting for an index the environment no longer holds, which the
  // reader would otherwise refuse later.
  OV_TRY(e.check_variables());
  return blob(encode_expression_v1(e), compress, level);
}

ReadResult<core::Expression> decode_expression(ByteView input, core::SharedEnvironment env) {
  return read_blob<core::Expression>(
      input, [&](const PayloadView& p) { return read_expression(p, std::move(env)); });
}

Result<core::Expression> decode_nested_expression(ByteView field, core::SharedEnvironment env) {
  return read_expression(open_nested(field), std::move(env));
}

Result<core::Expression> decode_nested_expression(ByteView field, core::SharedEnvironment env,
                                                  ExpressionMessage& scratch,
                                                  const core::Environment* locked) {
  const PayloadView p = open_nested(field);
  // This uses the same tag dispatch as read_expression, but the message is read into the caller's
  // reusable scratch, and an environment the caller already holds locked is passed as `locked`.
  if (p.tag == PayloadTag::V1) return decode_expression_v1(p.data, std::move(env), scratch, locked);
  return decode_expression_v0(p.data, std::move(env), scratch, locked);
}

Result<Bytes> encode_constraint_collection(const core::ConstraintCollection& cc, bool compress,
                                           std::optional<std::int32_t> level) {
  OV_TRY(check_collection_variables(cc));
  return blob(encode_constraint_collection_v1(cc), compress, level);
}

ReadResult<core::ConstraintCollection> decode_constraint_collection(ByteView input,
                                                                    core::SharedEnvironment env) {
  return read_blob<core::ConstraintCollection>(
      input, [&](const PayloadView& p) { return read_collection(p, std::move(env)); });
}

Result<core::ConstraintCollection> decode_nested_constraint_collection(
    ByteView field, core::SharedEnvironment env) {
  return read_collection(open_nested(field), std::move(env));
}

Result<Bytes> encode_solution(const core::Solution& s, bool compress,
                              std::optional<std::int32_t> level) {
  // There is no check here; the version-1 solution writer produces the envelope and compression
  // itself.
  return encode_solution_v1(s, compress, level);
}

ReadResult<core::Solution> decode_solution(ByteView input) {
  return read_blob<core::Solution>(input, [](const PayloadView& p) -> Result<core::Solution> {
    // The default is the reverse of the other objects: Legacy goes to the version-1 reader here.
    if (p.tag == PayloadTag::V0) return decode_solution_v0(p.data);
    return decode_solution_message_v1(p.data);
  });
}

}  // namespace ov::ser
