#include "serializer/envelope.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace ov::ser {
namespace {

using wire::Reader;
using wire::WireType;

constexpr std::size_t kCompressOutChunk = 32 * 1024;
constexpr std::size_t kDecompressInChunk = 131'075;  // ZSTD_DStreamInSize()
constexpr std::size_t kMaxUpfrontReserve = 32 * 1024 * 1024;

struct CCtxDeleter {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxDeleter {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

CoreError zstd_error(std::size_t code) { return CoreError::from_io(ZSTD_getErrorName(code)); }

Result<Bytes> zstd_compress(ByteView message, int level) {
  std::unique_ptr<ZSTD_CCtx, CCtxDeleter> ctx(ZSTD_createCCtx());
  if (!ctx) return CoreError::from_io("could not allocate a zstd compression context");
  const std::size_t set = ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, level);
  if (ZSTD_isError(set)) return zstd_error(set);
  try {
    Bytes out;
    // On the heap: encoding runs at the bottom of deep walks (a pass's
    // artifact, a nested record), where a thread's stack may be small.
    Bytes chunk(kCompressOutChunk);
    ZSTD_inBuffer in{message.data(), message.size(), 0};
    auto pump = [&](ZSTD_EndDirective mode) -> std::size_t {
      for (;;) {
        ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
        const std::size_t left = ZSTD_compressStream2(ctx.get(), &o, &in, mode);
        if (ZSTD_isError(left)) return left;
        out.insert(out.end(), chunk.data(), chunk.data() + o.pos);
        const bool drained = mode == ZSTD_e_end ? left == 0 : in.pos == in.size;
        if (drained) return 0;
      }
    };
    if (const std::size_t r = pump(ZSTD_e_continue); ZSTD_isError(r)) return zstd_error(r);
    if (const std::size_t r = pump(ZSTD_e_end); ZSTD_isError(r)) return zstd_error(r);
    return out;
  } catch (const std::bad_alloc&) {
    return CoreError::from_io("out of memory while compressing");
  } catch (const std::length_error&) {
    return CoreError::from_io("compressed output too large");
  }
}

CoreError too_large(std::size_t limit) {
  return CoreError(ErrorKind::Decoding, "decompressed payload larger than the limit of " +
                                            std::to_string(limit) + " bytes");
}

}  // namespace

Bytes write_compressed_message(bool compressed, ByteView data) {
  return wire::encode([&](auto& out) {
    if (compressed) out.varint_field(CompressedField::compressed, 1);
    if (!data.empty()) out.bytes_field(CompressedField::data, data);
  });
}

Result<Bytes> encode_compressed(Bytes message, bool compress, std::optional<std::int32_t> level) {
  if (!compress) return write_compressed_message(false, message);
  OV_ASSIGN(Bytes frame, zstd_compress(message, level.value_or(kDefaultCompressionLevel)));
  return write_compressed_message(true, frame);
}

Bytes encode_versioned(ByteView payload, std::uint32_t version) {
  return wire::encode([&](auto& out) { emit_versioned(out, payload, version); });
}

Bytes wrap_nested_versioned(ByteView message) {
  return wire::encode([&](auto& out) { emit_nested(out, message); });
}

Result<Bytes> encode_blob(Bytes message, bool compress, std::optional<std::int32_t> level,
                          std::uint32_t version) {
  if (compress) {
    OV_ASSIGN(Bytes inner, encode_compressed(std::move(message), true, level));
    return encode_versioned(inner, version);
  }
  // SerVersioned around an uncompressed SerCompressed, in one buffer.
  return wire::encode([&](auto& out) {
    if (version != 0) out.varint_field(VersionedField::version, version);
    if (message.empty()) return;
    out.delimited(VersionedField::data,
                  [&](auto& inner) { inner.bytes_field(CompressedField::data, message); });
  });
}

Result<Bytes> compress_artifact(Bytes message) {
  OV_ASSIGN(Bytes frame, zstd_compress(message, kDefaultCompressionLevel));
  return write_compressed_message(true, frame);
}

Bytes wrap_artifact_versioned(ByteView payload) { return encode_versioned(payload, 0); }

PayloadView decode_versioned_view(ByteView input) {
  if (input.empty()) return {PayloadTag::V0, {}};
  Reader r(input);
  std::uint32_t version = 0;
  ByteView data;
  const bool parsed = r.read_all([&](std::uint32_t field, WireType wt) {
    switch (field) {
      case VersionedField::version: return r.read_uint32(wt, version);
      case VersionedField::data: return r.read_bytes(wt, data);
      default: return r.skip_field(field, wt);
    }
  });
  if (!parsed || version > 1) return {PayloadTag::Legacy, input};
  return {version == 1 ? PayloadTag::V1 : PayloadTag::V0, data};
}

PayloadVersion decode_versioned(ByteView input) {
  const PayloadView v = decode_versioned_view(input);
  return {v.tag, Bytes(v.data.begin(), v.data.end())};
}

PayloadView open_nested(ByteView field) {
  if (field.empty() || field[0] != NESTED_PAYLOAD_MARKER) return {PayloadTag::Legacy, field};
  const ByteView versioned = field.subspan(1);
  // The form every writer makes, version 1 and then the data up to the end,
  // is taken as it stands: read field by field it gives the same view.
  if (versioned.size() >= 3 && versioned[0] == 0x08 && versioned[1] == 0x01 &&
      versioned[2] == 0x12) {
    Reader r(versioned.subspan(3));
    std::uint64_t len = 0;
    if (r.read_varint(len) && len == r.remaining()) {
      return {PayloadTag::V1, versioned.subspan(3 + r.pos())};
    }
  }
  return decode_versioned_view(versioned);
}

bool DecompressedBytes::reserve(std::size_t n) {
  if (n <= capacity_) return true;
  void* grown = std::realloc(data_.get(), n);
  if (!grown) return false;
  data_.release();
  data_.reset(static_cast<std::uint8_t*>(grown));
  capacity_ = n;
  return true;
}

namespace {

// The decompressed size of `data`, counted through a small scratch buffer
// without keeping the output; past `limit` it stops with the limit error.
// Decoding errors are left to the pass that keeps the output.
ReadResult<std::size_t> measure_decompressed(ByteView data, std::size_t limit) {
  std::unique_ptr<ZSTD_DCtx, DCtxDeleter> ctx(ZSTD_createDCtx());
  if (!ctx) return IoError{"could not allocate a zstd decompression context"};
  std::vector<std::uint8_t> scratch(ZSTD_DStreamOutSize());
  std::size_t total = 0;
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  for (;;) {
    ZSTD_outBuffer o{scratch.data(), scratch.size(), 0};
    const std::size_t in_before = in.pos;
    const std::size_t r = ZSTD_decompressStream(ctx.get(), &o, &in);
    if (ZSTD_isError(r)) return total;
    total += o.pos;
    if (total > limit) return too_large(limit);
    if (o.pos < o.size && (in.pos == in.size || in.pos == in_before)) return total;
  }
}

}  // namespace

ReadResult<DecompressedBytes> zstd_decompress(ByteView data, std::size_t limit,
                                              std::size_t measure_above) {
  std::unique_ptr<ZSTD_DCtx, DCtxDeleter> ctx(ZSTD_createDCtx());
  if (!ctx) return IoError{"could not allocate a zstd decompression context"};
  DecompressedBytes out;
  const std::size_t first = std::min(data.size(), kDecompressInChunk);
  const unsigned long long declared = ZSTD_getFrameContentSize(data.data(), first);
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR &&
      declared != 0) {
    if (declared > limit) return too_large(limit);
    // Only a hint: the declared size is never trusted beyond the cap, and
    // without the memory the output simply grows as it is read.
    (void)out.reserve(
        static_cast<std::size_t>(std::min<unsigned long long>(declared, kMaxUpfrontReserve)));
  }
  // The output never holds more than one byte past the limit: that byte is
  // the proof that the content is larger.
  const std::size_t ceiling = limit + 1;
  const std::size_t step = ZSTD_DStreamOutSize();
  bool frame_done = false;
  bool measured = false;
  std::size_t offset = 0;
  // Where the frame being decoded began, in the input and in the output.
  std::size_t frame_in = 0;
  std::size_t frame_out = 0;
  for (;;) {
    const std::size_t in_len = std::min(data.size() - offset, kDecompressInChunk);
    ZSTD_inBuffer in{data.data() + offset, in_len, 0};
    bool out_full;
    do {
      if (out.size() == out.capacity()) {
        // Grow with what has been decoded (doubling), never past the ceiling.
        std::size_t want = std::min(std::max(2 * out.capacity(), out.size() + step), ceiling);
        if (want > measure_above && !measured) {
          // Large output: count it first in a second decoder, so that a small
          // blob claiming gigabytes is refused before they are allocated and
          // a large payload is held in one exact buffer. The spare byte keeps
          // the buffer from filling up at the very end.
          auto total = measure_decompressed(data, limit);
          OV_TRY(total);
          measured = true;
          want = std::min(std::max(total.value() + 1, out.size() + step), ceiling);
        }
        if (!out.reserve(want)) return CoreError::from_io("out of memory while decompressing");
      }
      ZSTD_outBuffer o{out.end(), out.capacity() - out.size(), 0};
      const std::size_t in_before = in.pos;
      const std::size_t r = ZSTD_decompressStream(ctx.get(), &o, &in);
      out.grow_size(o.pos);
      if (ZSTD_isError(r)) return IoError{ZSTD_getErrorName(r)};
      if (out.size() > limit) return too_large(limit);
      // A call that moves nothing (after a frame ended exactly at a full
      // output buffer) says nothing about the frame.
      const bool progressed = o.pos > 0 || in.pos > in_before;
      if (progressed) frame_done = r == 0;
      if (progressed && frame_done) {
        // The library lets some frames end short of the size their header
        // declares (an empty last block): such a frame is corrupt.
        const unsigned long long frame_declared =
            ZSTD_getFrameContentSize(data.data() + frame_in, data.size() - frame_in);
        if (frame_declared != ZSTD_CONTENTSIZE_UNKNOWN && frame_declared != ZSTD_CONTENTSIZE_ERROR &&
            frame_declared != out.size() - frame_out)
          return IoError{"frame content size does not match its header"};
        frame_in = offset + in.pos;
        frame_out = out.size();
      }
      out_full = o.pos == o.size;
      if (!progressed && in.pos < in.size) return IoError{"zstd decoder made no progress"};
    } while (in.pos < in.size || out_full);
    offset += in_len;
    if (offset >= data.size()) break;
  }
  if (!frame_done) return IoError{"incomplete frame"};
  return out;
}

ReadResult<PayloadView> decode_compressed_view(PayloadView payload, DecompressedBytes& storage) {
  if (payload.data.empty()) return payload;
  Reader r(payload.data);
  bool compressed = false;
  ByteView data;
  const bool parsed = r.read_all([&](std::uint32_t field, WireType wt) {
    switch (field) {
      case CompressedField::compressed: return r.read_bool(wt, compressed);
      case CompressedField::data: return r.read_bytes(wt, data);
      default: return r.skip_field(field, wt);
    }
  });
  // Not a SerCompressed: unenveloped and nested-style messages pass through.
  if (!parsed) return payload;
  if (!compressed) return PayloadView{payload.tag, data};
  auto out = zstd_decompress(data);
  OV_TRY(out);
  storage = std::move(out).value();
  return PayloadView{payload.tag, storage.view()};
}

ReadResult<PayloadVersion> decode_compressed(PayloadVersion payload) {
  DecompressedBytes storage;
  auto view = decode_compressed_view(PayloadView{payload.tag, payload.data}, storage);
  OV_TRY(view);
  const PayloadView& v = view.value();
  return PayloadVersion{v.tag, Bytes(v.data.begin(), v.data.end())};
}

}  // namespace ov::ser
