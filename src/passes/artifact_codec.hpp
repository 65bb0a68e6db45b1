// How the built-in passes' artifacts are stored, shared by every artifact's
// own emit and parse (in the pass's folder, on the wire codec).
//
// Promises:
//  - Encoding writes the message (fields in ascending number, map entries in
//    map order, defaults omitted), compresses it with zstd at level 3 and
//    wraps it in a version-0 envelope: 12, length, 08 01 12, length, frame.
//    It fails only when compression does (CoreError::Compression).
//  - Decoding accepts the envelope of version 0 or 1, compressed or not, and
//    the bare message. Input is taken as enveloped when it parses as an
//    envelope of version 0 or 1 with a non-empty payload; an envelope without
//    payload is no artifact envelope (the writer always stores a frame), so
//    such input is the bare message. Input that reads as an envelope and,
//    whole, as a message of the artifact with known fields only is decoded
//    both ways: the two values must agree, otherwise it is refused
//    (CoreError::Decoding) rather than read as either one. The one exception
//    is an envelope whose payload does not decode: the bare reading stands.
//  - Failures: an IoError from decompression; CoreError::Decoding for wire
//    failures (texts with their (message, field) pairs) and for what a
//    message's own reader refuses.
//  - Lists of unequal length pair up to the shorter one; a name met twice
//    keeps its last value (put_last).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "error/core_error.hpp"
#include "serializer/envelope.hpp"
#include "serializer/wire.hpp"
#include "util/index_map.hpp"

namespace ov::passes {

// How a message reader treats fields it does not know: skipped, or (for the
// check whether input is a clean bare message) a reason to stop.
struct UnknownFields {
  bool refuse = false;
  bool skip(ser::wire::Reader& r, std::uint32_t field, ser::wire::WireType wt) const {
    return !refuse && r.skip_field(field, wt);
  }
};

// The message bytes of an artifact, compressed and enveloped.
Result<ser::Bytes> encode_enveloped(ser::Bytes message);

// Opens `data` and reads the message with `read` by the rules above; `same`
// compares the two readings of input that is both.
template <typename T>
ser::ReadResult<T> decode_enveloped(ser::ByteView data, Result<T> (*read)(ser::ByteView, UnknownFields),
                                    bool (*same)(const T&, const T&)) {
  using ser::PayloadTag;
  ser::PayloadView opened = ser::decode_versioned_view(data);
  if (opened.tag != PayloadTag::Legacy && opened.data.empty() && !data.empty()) {
    opened = ser::PayloadView{PayloadTag::Legacy, data};
  }
  if (opened.tag == PayloadTag::Legacy) return ser::ReadResult<T>(read(data, UnknownFields{}));

  ser::DecompressedBytes storage;
  auto payload = ser::decode_compressed_view(opened, storage);
  std::optional<Result<T>> enveloped;
  if (payload.ok()) enveloped.emplace(read(payload.value().data, UnknownFields{}));

  Result<T> bare = read(data, UnknownFields{true});
  if (!bare.ok()) {
    OV_TRY(payload);
    return ser::ReadResult<T>(std::move(*enveloped));
  }
  if (!enveloped || !enveloped->ok()) return std::move(bare).value();
  if (!same(enveloped->value(), bare.value())) {
    return CoreError(ErrorKind::Decoding,
                     "artifact data reads as an envelope and as a bare message, with different "
                     "values");
  }
  return std::move(*enveloped).value();
}

template <typename V>
void put_last(util::IndexMap<std::string, V>& map, std::string_view key, V value) {
  if (V* existing = map.find_ptr(key)) {
    *existing = std::move(value);
  } else {
    map.emplace(std::string(key), std::move(value));
  }
}

// Equality of two maps' contents, whatever their order.
template <typename K, typename V>
bool same_entries(const util::IndexMap<K, V>& a, const util::IndexMap<K, V>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const V* other = b.find_ptr(key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

}  // namespace ov::passes
