/*
 * Encodes and decodes the binary-spin artifact as the SerBinSpinArtifact wire message. emit writes
 * the map as two parallel repeated string fields, then the two vtype texts. read accepts the
 * fields in any order, then parses both vtypes and zips keys with vals.
 * decode_binary_spin_artifact hands read and same_artifact to decode_enveloped, which chooses
 * between the enveloped and the bare reading.
 */
#include "passes/binary_spin/binary_spin_artifact.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "passes/artifact_codec.hpp"

namespace ov::passes {

namespace {

using ser::wire::Reader;
using ser::wire::WireType;

struct Field {
  enum : std::uint32_t { keys = 1, vals = 2, old_vtype = 3, new_vtype = 4 };
};

template <class Out>
void emit(Out& out, const BinarySpinPassArtifact& a) {
  // All keys are written first, then all values, so the i-th key pairs with the i-th value in map
  // order.
  for (const auto& [old_name, new_name] : a.map) out.string_field(Field::keys, old_name);
  for (const auto& [old_name, new_name] : a.map) out.string_field(Field::vals, new_name);
  // A vtype text is never empty, so both are always written.
  out.string_field(Field::old_vtype, core::vtype_name(a.old_vtype));
  out.string_field(Field::new_vtype, core::vtype_name(a.new_vtype));
}

Result<core::Vtype> parse_vtype(std::string_view text) {
  for (int i = 0; i < core::kVtypeCount; ++i) {
    const auto v = static_cast<core::Vtype>(i);
    if (core::vtype_name(v) == text) return v;
  }
  return CoreError::from_enum_parse();
}

Result<BinarySpinPassArtifact> read(ser::ByteView bytes, UnknownFields unknown) {
  Reader r(bytes);
  std::vector<std::string_view> keys, vals;
  std::optional<std::string_view> old_text, new_text;
  // On a failed read, the message and field names are passed to r.context, and its result becomes
  // the callback's result.
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerBinSpinArtifact", field); };
  auto text = [&](WireType wt, std::optional<std::string_view>& out, const char* field) {
    std::string_view s;
    if (!in(r.read_string(wt, s), field)) return false;
    out = s;
    return true;
  };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    switch (field) {
      case Field::keys: return in(r.read_repeated_string(wt, keys), "keys");
      case Field::vals: return in(r.read_repeated_string(wt, vals), "vals");
      case Field::old_vtype: return text(wt, old_text, "old_vtype");
      case Field::new_vtype: return text(wt, new_text, "new_vtype");
      // Unknown fields are skipped, unless refuse is set, which is how the bare-message check
      // stops on them.
      default: return unknown.skip(r, field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  BinarySpinPassArtifact a;
  // An absent text is the empty one, which names no vtype.
  OV_ASSIGN(a.new_vtype, parse_vtype(new_text.value_or("")));
  OV_ASSIGN(a.old_vtype, parse_vtype(old_text.value_or("")));
  // Lists of unequal length are cut to the shorter one: 3 keys and 2 vals give 2 entries.
  const std::size_t n = std::min(keys.size(), vals.size());
  // A repeated key keeps its last value: keys [a, a] with vals [x, y] give a -> y.
  for (std::size_t i = 0; i < n; ++i) put_last(a.map, keys[i], std::string(vals[i]));
  return a;
}

}  // namespace

bool same_artifact(const BinarySpinPassArtifact& a, const BinarySpinPassArtifact& b) {
  return a.old_vtype == b.old_vtype && a.new_vtype == b.new_vtype && same_entries(a.map, b.map);
}

ser::Bytes artifact_message(const BinarySpinPassArtifact& a) {
  return ser::wire::encode([&](auto& out) { emit(out, a); });
}

Result<ser::Bytes> encode_artifact(const BinarySpinPassArtifact& a) {
  return encode_enveloped(artifact_message(a));
}

ser::ReadResult<BinarySpinPassArtifact> decode_binary_spin_artifact(ser::ByteView data) {
  return decode_enveloped<BinarySpinPassArtifact>(data, &read, &same_artifact);
}

}  // namespace ov::passes
