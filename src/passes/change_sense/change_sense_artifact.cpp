/*
 * Encodes and decodes the change-sense artifact as a one-field wire message inside the shared
 * envelope.
 */
#include "passes/change_sense/change_sense_artifact.hpp"

#include "passes/artifact_codec.hpp"

namespace ov::passes {

namespace {

using ser::wire::Reader;
using ser::wire::WireType;

struct Field {
  enum : std::uint32_t { did_change = 1 };
};

template <class Out>
void emit(Out& out, const ChangeSensePassArtifact& a) {
  // A false flag writes nothing, so an unchanged pass stores an empty message.
  if (a.did_change) out.varint_field(Field::did_change, 1);
}

Result<ChangeSensePassArtifact> read(ser::ByteView bytes, UnknownFields unknown) {
  Reader r(bytes);
  // Defaults to false, so a message without the field decodes as no change.
  bool did_change = false;
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    // Any other field number is left to the unknown-field handler instead of being read here.
    if (field != Field::did_change) return unknown.skip(r, field, wt);
    return r.read_bool(wt, did_change) || r.context("SerChangeSenseArtifact", "did_change");
  });
  // A failure while reading or skipping becomes a CoreError built from the reader's error.
  if (!ok) return CoreError::from_decode(r.take_error());
  return ChangeSensePassArtifact{did_change};
}

bool same(const ChangeSensePassArtifact& a, const ChangeSensePassArtifact& b) { return a == b; }

}  // namespace

ser::Bytes artifact_message(const ChangeSensePassArtifact& a) {
  return ser::wire::encode([&](auto& out) { emit(out, a); });
}

Result<ser::Bytes> encode_artifact(const ChangeSensePassArtifact& a) {
  return encode_enveloped(artifact_message(a));
}

ser::ReadResult<ChangeSensePassArtifact> decode_change_sense_artifact(ser::ByteView data) {
  return decode_enveloped<ChangeSensePassArtifact>(data, &read, &same);
}

}  // namespace ov::passes
