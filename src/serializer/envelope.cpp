#include "serializer/envelope.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace ov::ser {
namespace {

using wire::Reader;
using wire::WireType;
using wire::Writer;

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
    std::uint8_t chunk[kCompressOutChunk];
    ZSTD_inBuffer in{message.data(), message.size(), 0};
    auto pump = [&](ZSTD_EndDirective mode) -> std::size_t {
      for (;;) {
        ZSTD_outBuffer o{chunk, sizeof chunk, 0};
        const std::size_t left = ZSTD_compressStream2(ctx.get(), &o, &in, mode);
        if (ZSTD_isError(left)) return left;
        out.insert(out.end(), chunk, chunk + o.pos);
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

std::size_t versioned_size(std::size_t payload, std::uint32_t version) {
  std::size_t n = 0;
  if (version != 0) n += 1 + wire::varint_size(version);
  if (payload != 0) n += wire::delimited_size(2, payload);
  return n;
}

void write_versioned(Writer& w, ByteView payload, std::uint32_t version) {
  if (version != 0) w.varint_field(1, version);
  if (!payload.empty()) w.bytes_field(2, payload);
}

}  // namespace

Bytes write_compressed_message(bool compressed, ByteView data) {
  std::size_t size = compressed ? 2 : 0;
  if (!data.empty()) size += wire::delimited_size(2, data.size());
  Writer w(size);
  if (compressed) w.varint_field(1, 1);
  if (!data.empty()) w.bytes_field(2, data);
  return std::move(w).finish();
}

Result<Bytes> encode_compressed(Bytes message, bool compress, std::optional<std::int32_t> level) {
  if (!compress) return write_compressed_message(false, message);
  OV_ASSIGN(Bytes frame, zstd_compress(message, level.value_or(kDefaultCompressionLevel)));
  return write_compressed_message(true, frame);
}

Bytes encode_versioned(ByteView payload, std::uint32_t version) {
  Writer w(versioned_size(payload.size(), version));
  write_versioned(w, payload, version);
  return std::move(w).finish();
}

Bytes wrap_nested_versioned(ByteView message) {
  Writer w(nested_size(message.size()));
  write_nested(w, message);
  return std::move(w).finish();
}

std::size_t nested_size(std::size_t message_size) { return 1 + versioned_size(message_size, 1); }

void write_nested(Writer& w, ByteView message) {
  w.raw(ByteView(&NESTED_PAYLOAD_MARKER, 1));
  write_versioned(w, message, 1);
}

Result<Bytes> encode_blob(Bytes message, bool compress, std::optional<std::int32_t> level,
                          std::uint32_t version) {
  if (compress) {
    OV_ASSIGN(Bytes inner, encode_compressed(std::move(message), true, level));
    return encode_versioned(inner, version);
  }
  const std::size_t inner = message.empty() ? 0 : wire::delimited_size(2, message.size());
  Writer w(versioned_size(inner, version));
  if (version != 0) w.varint_field(1, version);
  if (inner != 0) {
    w.delimited_header(2, inner);
    w.bytes_field(2, message);
  }
  return std::move(w).finish();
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
      case 1: return r.read_uint32(wt, version);
      case 2: return r.read_bytes(wt, data);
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
  return decode_versioned_view(field.subspan(1));
}

ReadResult<Bytes> zstd_decompress(ByteView data) {
  std::unique_ptr<ZSTD_DCtx, DCtxDeleter> ctx(ZSTD_createDCtx());
  if (!ctx) return IoError{"could not allocate a zstd decompression context"};
  try {
    Bytes out;
    const std::size_t first = std::min(data.size(), kDecompressInChunk);
    const unsigned long long declared = ZSTD_getFrameContentSize(data.data(), first);
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR &&
        declared != 0) {
      // Only a hint: the declared size is never trusted beyond the cap.
      try {
        out.reserve(
            static_cast<std::size_t>(std::min<unsigned long long>(declared, kMaxUpfrontReserve)));
      } catch (const std::bad_alloc&) {
      }
    }
    const std::size_t out_chunk = ZSTD_DStreamOutSize();
    bool frame_done = false;
    std::size_t offset = 0;
    for (;;) {
      const std::size_t in_len = std::min(data.size() - offset, kDecompressInChunk);
      ZSTD_inBuffer in{data.data() + offset, in_len, 0};
      bool out_full;
      do {
        const std::size_t old = out.size();
        if (out.max_size() - old < out_chunk) {
          return CoreError::from_io("decompressed output too large to hold");
        }
        if (out.capacity() - old < out_chunk) out.reserve(std::max(old * 2, old + out_chunk));
        out.resize(old + out_chunk);
        ZSTD_outBuffer o{out.data() + old, out_chunk, 0};
        const std::size_t in_before = in.pos;
        const std::size_t r = ZSTD_decompressStream(ctx.get(), &o, &in);
        out.resize(old + o.pos);
        if (ZSTD_isError(r)) return IoError{ZSTD_getErrorName(r)};
        // A call that moves nothing (after a frame ended exactly at a full
        // output buffer) says nothing about the frame.
        const bool progressed = o.pos > 0 || in.pos > in_before;
        if (progressed) frame_done = r == 0;
        out_full = o.pos == o.size;
        if (!progressed && in.pos < in.size) return IoError{"zstd decoder made no progress"};
      } while (in.pos < in.size || out_full);
      offset += in_len;
      if (offset >= data.size()) break;
    }
    if (!frame_done) return IoError{"incomplete frame"};
    return out;
  } catch (const std::bad_alloc&) {
    return CoreError::from_io("out of memory while decompressing");
  } catch (const std::length_error&) {
    return CoreError::from_io("decompressed output too large to hold");
  }
}

ReadResult<PayloadView> decode_compressed_view(PayloadView payload, Bytes& storage) {
  if (payload.data.empty()) return payload;
  Reader r(payload.data);
  bool compressed = false;
  ByteView data;
  const bool parsed = r.read_all([&](std::uint32_t field, WireType wt) {
    switch (field) {
      case 1: return r.read_bool(wt, compressed);
      case 2: return r.read_bytes(wt, data);
      default: return r.skip_field(field, wt);
    }
  });
  // Not a SerCompressed: unenveloped and nested-style messages pass through.
  if (!parsed) return payload;
  if (!compressed) return PayloadView{payload.tag, data};
  auto out = zstd_decompress(data);
  if (out.is_io_error()) return out.io_error();
  if (out.is_core_error()) return out.core_error();
  storage = std::move(out).value();
  return PayloadView{payload.tag, storage};
}

ReadResult<PayloadVersion> decode_compressed(PayloadVersion payload) {
  Bytes storage;
  auto view = decode_compressed_view(PayloadView{payload.tag, payload.data}, storage);
  if (view.is_io_error()) return view.io_error();
  if (view.is_core_error()) return view.core_error();
  const PayloadView& v = view.value();
  if (v.data.data() == storage.data() && !storage.empty())
    return PayloadVersion{v.tag, std::move(storage)};
  return PayloadVersion{v.tag, Bytes(v.data.begin(), v.data.end())};
}

}  // namespace ov::ser
