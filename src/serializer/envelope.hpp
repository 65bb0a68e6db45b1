// The envelope around every encoded object: `SerVersioned` {version, data}
// outside, `SerCompressed` {compressed, data} inside it for top-level blobs,
// and the nested payload (0xFE + `SerVersioned` with version 1, never
// compressed) for sub-objects carried inside other messages.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "error/result.hpp"
#include "serializer/wire.hpp"

namespace ov::ser {

using wire::Bytes;
using wire::ByteView;

inline constexpr std::uint8_t NESTED_PAYLOAD_MARKER = 0xFE;
inline constexpr int kDefaultCompressionLevel = 3;
// Decompressed payloads beyond this are refused (the customary limit of one
// protocol-buffers message).
inline constexpr std::size_t kMaxDecompressedSize = std::size_t{2} << 30;

struct VersionedField {
  enum : std::uint32_t { version = 1, data = 2 };
};
struct CompressedField {
  enum : std::uint32_t { compressed = 1, data = 2 };
};

// Which message format a payload is in. Legacy: the input carried no envelope
// this reader understands (or a version above 1) and is passed on whole.
enum class PayloadTag : std::uint8_t { V0, V1, Legacy };

struct PayloadVersion {
  PayloadTag tag = PayloadTag::V0;
  Bytes data;
};

// The same, borrowing the bytes of the input it was read from.
struct PayloadView {
  PayloadTag tag = PayloadTag::V0;
  ByteView data;
};

// Decompressed bytes. The buffer comes from malloc so that growing a large
// output can remap its pages instead of copying them: a vector would hold its
// old and new buffer at once, twice the output at the peak.
class DecompressedBytes {
 public:
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  ByteView view() const { return {data_.get(), size_}; }
  Bytes to_vector() const { return Bytes(view().begin(), view().end()); }

  // Room for at least n bytes; false when the memory cannot be had.
  bool reserve(std::size_t n);
  std::uint8_t* end() { return data_.get() + size_; }
  void grow_size(std::size_t n) { size_ += n; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A decompression failure. It is an I/O error of its own, not a CoreError:
// the Python decode methods raise it as OSError with this text.
struct IoError {
  std::string message;
};

// Why a top-level read failed: a CoreError, or the I/O error of
// decompression. Asking for the side it does not hold is a fault.
class ReadError {
 public:
  ReadError(CoreError error) : v_(std::in_place_index<0>, std::move(error)) {}  // NOLINT
  ReadError(IoError error) : v_(std::in_place_index<1>, std::move(error)) {}    // NOLINT

  bool is_core_error() const { return v_.index() == 0; }
  bool is_io_error() const { return v_.index() == 1; }
  const CoreError& core_error() const { return std::get<0>(v_); }
  const IoError& io_error() const { return std::get<1>(v_); }
  // The CoreError's display text or the I/O text.
  std::string display() const { return is_io_error() ? io_error().message : core_error().display(); }

 private:
  std::variant<CoreError, IoError> v_;
};

// What a top-level reader returns: the value or why the read failed.
template <typename T>
using ReadResult = BasicResult<T, ReadError>;

// ---- writing ----

template <typename Sink>
void emit_versioned(Sink& out, ByteView payload, std::uint32_t version) {
  if (version != 0) out.varint_field(VersionedField::version, version);
  if (!payload.empty()) out.bytes_field(VersionedField::data, payload);
}
// 0xFE followed by `SerVersioned` {1, message}.
template <typename Sink>
void emit_nested(Sink& out, ByteView message) {
  out.raw(ByteView(&NESTED_PAYLOAD_MARKER, 1));
  emit_versioned(out, message, 1);
}
// A bytes field holding a nested payload, written in place.
template <typename Sink>
void nested_field(Sink& out, std::uint32_t field, ByteView message) {
  out.delimited(field, [&](auto& o) { emit_nested(o, message); });
}
// The same, with the message written in place by `emit(sink)`: the bytes of
// nested_field over that message, without holding the message apart.
template <typename Sink, typename Emit>
void nested_field_with(Sink& out, std::uint32_t field, Emit&& emit) {
  out.delimited(field, [&](auto& o) {
    o.raw(ByteView(&NESTED_PAYLOAD_MARKER, 1));
    o.varint_field(VersionedField::version, 1);
    o.delimited(VersionedField::data, emit, /*omit_empty=*/true);
  });
}

// One `SerCompressed` value: 08 01 when compressed, then the data field when
// not empty.
Bytes write_compressed_message(bool compressed, ByteView data);
// The message as `SerCompressed`: uncompressed, or one zstd frame at `level`
// (3 when absent, passed to zstd unchanged). Compression failures are
// CoreError::Compression.
Result<Bytes> encode_compressed(Bytes message, bool compress, std::optional<std::int32_t> level);
// `SerVersioned` {version (omitted when 0), data (omitted when empty)}.
Bytes encode_versioned(ByteView payload, std::uint32_t version);
Bytes wrap_nested_versioned(ByteView message);
// A whole blob: encode_compressed, then encode_versioned; without compression
// the message is copied once, straight into the blob.
Result<Bytes> encode_blob(Bytes message, bool compress, std::optional<std::int32_t> level,
                          std::uint32_t version);
// The uncompressed blob of the message that `emit(sink)` writes:
// SerVersioned around an uncompressed SerCompressed, both left out with an
// empty message, as encode_blob does.
template <typename Sink, typename Emit>
void emit_plain_blob(Sink& out, Emit&& emit, std::uint32_t version) {
  if (version != 0) out.varint_field(VersionedField::version, version);
  out.delimited(
      VersionedField::data,
      [&](auto& inner) { inner.delimited(CompressedField::data, emit, /*omit_empty=*/true); },
      /*omit_empty=*/true);
}
// encode_blob of the message that `emit(sink)` writes; without compression
// the message is written straight into the blob, never held apart.
template <typename Emit>
Result<Bytes> encode_blob_with(Emit&& emit, bool compress, std::optional<std::int32_t> level,
                               std::uint32_t version) {
  if (compress) return encode_blob(wire::encode(emit), true, level, version);
  return wire::encode([&](auto& out) { emit_plain_blob(out, emit, version); });
}
// Hands out the n bytes that a blob is written into (the caller's own
// buffer, so that the blob needs no copy), or nullptr when they cannot be had.
using BlobAllocator = std::function<std::uint8_t*(std::size_t)>;
// encode_blob_with into what `allocate` hands out; false when it hands out
// nullptr.
template <typename Emit>
Result<bool> write_blob_with(Emit&& emit, bool compress, std::optional<std::int32_t> level,
                             std::uint32_t version, const BlobAllocator& allocate) {
  if (compress) {
    OV_ASSIGN(const Bytes blob, encode_blob(wire::encode(emit), true, level, version));
    std::uint8_t* data = allocate(blob.size());
    if (data == nullptr) return false;
    if (!blob.empty()) std::memcpy(data, blob.data(), blob.size());
    return true;
  }
  return wire::encode_into([&](auto& out) { emit_plain_blob(out, emit, version); }, allocate);
}
// `SerCompressed` {true, zstd level 3} of an artifact message.
Result<Bytes> compress_artifact(Bytes message);
// `SerVersioned` with version 0, that is the data field only.
Bytes wrap_artifact_versioned(ByteView payload);

// ---- reading ----

// Never fails: empty input is V0 without bytes; anything that does not parse
// as `SerVersioned`, or carries a version above 1, is Legacy with all bytes.
PayloadVersion decode_versioned(ByteView input);
PayloadView decode_versioned_view(ByteView input);
// Opens the compression layer. Input that is not a `SerCompressed` passes
// through unchanged. Decompression failures are an IoError ("incomplete
// frame", zstd's error name); an output that cannot be allocated is
// CoreError::Compression; one beyond kMaxDecompressedSize CoreError::Decoding.
ReadResult<PayloadVersion> decode_compressed(PayloadVersion payload);
// The same on borrowed bytes: the result borrows `payload`'s bytes, or
// `storage` when they had to be decompressed.
ReadResult<PayloadView> decode_compressed_view(PayloadView payload, DecompressedBytes& storage);
// The nested rule for a bytes field that holds a sub-object: without the marker
// (or empty) the whole field is Legacy; with it, the rest is read by
// decode_versioned.
PayloadView open_nested(ByteView field);

// Output sizes up to which the decoder simply grows its buffer; beyond it the
// content is counted first (see zstd_decompress).
inline constexpr std::size_t kMeasureDecompressedAbove = std::size_t{64} << 20;

// The raw zstd stream decoder (all frames, which must end exactly at the
// end). The output grows with what is decoded and stops at `limit` bytes: a
// larger content is CoreError::Decoding, and so is a first frame that
// declares one, before anything is decoded. Once the output would grow past
// `measure_above` bytes, the whole content is counted by a second decoder
// that keeps nothing: a content over the limit is refused then, and the
// output is held in one buffer of its exact size. Memory is thus bounded by
// about twice `measure_above` plus the content that is actually returned.
ReadResult<DecompressedBytes> zstd_decompress(ByteView data,
                                              std::size_t limit = kMaxDecompressedSize,
                                              std::size_t measure_above = kMeasureDecompressedAbove);

// Opens a whole blob (decode_versioned, then decode_compressed) and hands the
// payload to `read`, a function of a PayloadView returning Result<T>.
template <typename T, typename Read>
ReadResult<T> read_blob(ByteView input, Read&& read) {
  DecompressedBytes storage;
  auto opened = decode_compressed_view(decode_versioned_view(input), storage);
  OV_TRY(opened);
  return ReadResult<T>(read(opened.value()));
}

}  // namespace ov::ser
