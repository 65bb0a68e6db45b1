/*
 * Encodes the slack-name list as a wire message, one string field per name, and wraps it with the
 * shared envelope codec. The decoder reverses both steps. read gathers the names as string views
 * and builds owned strings only after the whole message has parsed. Any field other than slackvars
 * goes to the UnknownFields handler, and same gives the envelope decoder its equality test.
 */
#include "passes/le_to_eq/le_to_eq_artifact.hpp"

#include <string_view>

#include "passes/artifact_codec.hpp"

namespace ov::passes {

namespace {

using ser::wire::Reader;
using ser::wire::WireType;

struct Field {
  enum : std::uint32_t { slackvars = 1 };
};

template <class Out>
void emit(Out& out, const LeToEqConstraintsArtifact& a) {
  for (const std::string& name : a.slackvars) out.string_field(Field::slackvars, name);
}

Result<LeToEqConstraintsArtifact> read(ser::ByteView bytes, UnknownFields unknown) {
  Reader r(bytes);
  std::vector<std::string_view> names;
  // The context call runs only when read_repeated_string fails, and labels that error with the
  // message and field names.
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    if (field != Field::slackvars) return unknown.skip(r, field, wt);
    return r.read_repeated_string(wt, names) ||
           r.context("SerLeToEqConstraintsArtifact", "slackvars");
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  LeToEqConstraintsArtifact a;
  a.slackvars.reserve(names.size());
  for (std::string_view n : names) a.slackvars.emplace_back(n);
  return a;
}

bool same(const LeToEqConstraintsArtifact& a, const LeToEqConstraintsArtifact& b) { return a == b; }

}  // namespace

ser::Bytes artifact_message(const LeToEqConstraintsArtifact& a) {
  return ser::wire::encode([&](auto& out) { emit(out, a); });
}

Result<ser::Bytes> encode_artifact(const LeToEqConstraintsArtifact& a) {
  return encode_enveloped(artifact_message(a));
}

ser::ReadResult<LeToEqConstraintsArtifact> decode_le_to_eq_artifact(ser::ByteView data) {
  return decode_enveloped<LeToEqConstraintsArtifact>(data, &read, &same);
}

}  // namespace ov::passes
