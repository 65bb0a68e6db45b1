#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fault/fault.hpp"
#include "serializer/envelope.hpp"
#include "serializer/serializer.hpp"
#include "serializer/wire.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::ser;
using namespace ser_test;
using wire::Reader;
using wire::WireType;

TEST(SerWire, VarintEncodingAndSize) {
  struct Case {
    std::uint64_t value;
    const char* bytes;
  };
  const Case cases[] = {
      {0, "00"},
      {1, "01"},
      {127, "7F"},
      {128, "80 01"},
      {300, "AC 02"},
      {4294967295u, "FF FF FF FF 0F"},
      {std::numeric_limits<std::uint64_t>::max(), "FF FF FF FF FF FF FF FF FF 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Bytes expect = hex(c.bytes);
    EXPECT_EQ(wire::varint_size(c.value), expect.size());
    wire::Writer w(expect.size());
    w.varint(c.value);
    EXPECT_EQ(to_hex(std::move(w).finish()), to_hex(expect));
    Reader r(expect);
    std::uint64_t back = 0;
    ASSERT_TRUE(r.read_varint(back));
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(r.pos(), expect.size());
  }
}

// The same values followed by other bytes, as inside a message: the short
// forms read inline stop where the full routine stops.
TEST(SerWire, VarintsInsideLongerInput) {
  for (std::uint64_t value : {0ull, 127ull, 128ull, 300ull, 16383ull, 16384ull, 2097151ull,
                              2097152ull, 4294967295ull, ~0ull}) {
    SCOPED_TRACE(value);
    wire::Writer w(wire::varint_size(value) + 3);
    w.varint(value);
    w.raw(hex("81 82 03"));
    const Bytes bytes = std::move(w).finish();
    Reader r(bytes);
    std::uint64_t back = 0;
    ASSERT_TRUE(r.read_varint(back));
    EXPECT_EQ(back, value);
    EXPECT_EQ(r.pos(), wire::varint_size(value));
  }
  for (const char* bad : {"80 80", "80 80 80", "FF FF FF FF FF FF FF FF FF 7F 00 00"}) {
    SCOPED_TRACE(bad);
    const Bytes bytes = hex(bad);
    Reader r(bytes);
    std::uint64_t back = 0;
    EXPECT_FALSE(r.read_varint(back));
    EXPECT_EQ(r.error().description, "invalid varint");
    EXPECT_EQ(r.pos(), 0u);
  }
}

// Reads every field of a top-level message by skipping it: the codec's own
// errors, without any context pair.
std::string skip_all_error(const Bytes& input) {
  Reader r(input);
  const bool ok =
      r.read_all([&](std::uint32_t field, WireType wt) { return r.skip_field(field, wt); });
  if (ok) return "ok";
  EXPECT_TRUE(r.error().stack.empty());
  return r.error().description;
}

Bytes nested_groups(int depth) {
  Bytes b(static_cast<std::size_t>(depth), 0x0B);  // field 1, start group
  b.insert(b.end(), static_cast<std::size_t>(depth), 0x0C);
  return b;
}

TEST(SerWire, CodecErrorsWhileSkipping) {
  struct Case {
    Bytes input;
    const char* error;
  };
  const Case cases[] = {
      {hex("08 96 01 15 01 02 03 04 19 01 02 03 04 05 06 07 08 22 02 61 62"), "ok"},
      {hex("80"), "invalid varint"},
      {hex("08 80 80"), "invalid varint"},
      {hex("08 FF FF FF FF FF FF FF FF FF 02"), "invalid varint"},     // above 2^64 - 1
      {hex("08 FF FF FF FF FF FF FF FF FF 81 00"), "invalid varint"},  // eleven bytes
      {hex("80 80 80 80 10"), "invalid key value: 4294967296"},
      {hex("0E"), "invalid wire type value: 6"},
      {hex("07"), "invalid wire type value: 7"},
      {hex("00"), "invalid tag value: 0"},
      {hex("0C"), "unexpected end group tag"},
      {hex("0B 14"), "unexpected end group tag"},  // ends a group of another field
      {hex("0B 08 01 0C"), "ok"},
      {hex("0B"), "invalid varint"},  // the group never ends
      {hex("0A 05 01 02"), "buffer underflow"},
      {hex("09 01 02 03"), "buffer underflow"},
      {hex("0D 01 02 03"), "buffer underflow"},
      {nested_groups(100), "ok"},
      {nested_groups(101), "recursion limit reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_hex(c.input));
    EXPECT_EQ(skip_all_error(c.input), c.error);
  }
}

TEST(SerWire, ScalarsAndRepeatedFields) {
  // uint32 keeps the low 32 bits; bool is any non-zero varint; int64 is two's
  // complement without zig-zag.
  {
    const Bytes b = hex("85 80 80 80 10");  // 2^32 + 5
    Reader r(b);
    std::uint32_t v = 0;
    ASSERT_TRUE(r.read_uint32(WireType::Varint, v));
    EXPECT_EQ(v, 5u);
  }
  {
    const Bytes b = hex("02");
    Reader r(b);
    bool v = false;
    ASSERT_TRUE(r.read_bool(WireType::Varint, v));
    EXPECT_TRUE(v);
  }
  {
    const Bytes b = hex("FF FF FF FF FF FF FF FF FF 01");
    Reader r(b);
    std::int64_t v = 0;
    ASSERT_TRUE(r.read_int64(WireType::Varint, v));
    EXPECT_EQ(v, -1);
  }
  // Packed and one-per-field forms append to one list, across several runs.
  {
    const Bytes b = hex("03 01 AC 02 05 02 07 08");
    Reader r(b);
    std::vector<std::uint32_t> out;
    ASSERT_TRUE(r.read_repeated_uint32(WireType::LengthDelimited, out));
    ASSERT_TRUE(r.read_repeated_uint32(WireType::Varint, out));
    ASSERT_TRUE(r.read_repeated_uint32(WireType::LengthDelimited, out));
    EXPECT_EQ(out, (std::vector<std::uint32_t>{1, 300, 5, 7, 8}));
  }
  {
    const Bytes b = hex("08 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 C0");
    Reader r(b);
    std::vector<double> out;
    ASSERT_TRUE(r.read_repeated_double(WireType::LengthDelimited, out));
    ASSERT_TRUE(r.read_repeated_double(WireType::SixtyFourBit, out));
    EXPECT_EQ(out, (std::vector<double>{1.0, -2.0}));
  }
}

TEST(SerWire, LengthsCheckedAgainstWholeBufferThenLimit) {
  struct Case {
    Bytes input;
    bool doubles;
    const char* error;
  };
  const Case cases[] = {
      // The last varint of the run continues past its length.
      {hex("01 80 01"), false, "delimited length exceeded"},
      // The run ends inside the buffer, which ends inside the varint.
      {hex("01 80"), false, "invalid varint"},
      {hex("06 00 00 00 00 00 00 00 00"), true, "delimited length exceeded"},
      {hex("06 00 00 00 00 00 00"), true, "buffer underflow"},
      {hex("05 00"), false, "buffer underflow"},
      {hex("00"), true, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_hex(c.input));
    Reader r(c.input);
    bool ok;
    if (c.doubles) {
      std::vector<double> out;
      ok = r.read_repeated_double(WireType::LengthDelimited, out);
    } else {
      std::vector<std::uint64_t> out;
      ok = r.read_repeated_uint64(WireType::LengthDelimited, out);
    }
    EXPECT_EQ(ok ? std::string("ok") : r.error().description, c.error);
  }
}

TEST(SerWire, WireTypeMismatchNamesBothTypes) {
  const Bytes b = hex("00");
  Reader r(b);
  double d;
  EXPECT_FALSE(r.read_double(WireType::Varint, d));
  EXPECT_EQ(r.error().description, "invalid wire type: Varint (expected SixtyFourBit)");
  std::string_view s;
  EXPECT_FALSE(r.read_string(WireType::ThirtyTwoBit, s));
  EXPECT_EQ(r.error().description, "invalid wire type: ThirtyTwoBit (expected LengthDelimited)");
  std::uint64_t u;
  EXPECT_FALSE(r.read_uint64(WireType::StartGroup, u));
  EXPECT_EQ(r.error().description, "invalid wire type: StartGroup (expected Varint)");
}

TEST(SerWire, ContextStackInnermostFirst) {
  // A message with field 1 = sub-message {field 2 = string}.
  const Bytes b = hex("0A 03 12 01 FF");
  Reader r(b);
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    if (field != 1) return r.skip_field(field, wt);
    return r.read_message(wt, [&](std::uint32_t f, WireType t) {
      std::string_view s;
      if (f == 2) return r.read_string(t, s) || r.context("Inner", "name");
      return r.skip_field(f, t);
    }) || r.context("Outer", "inner");
  });
  ASSERT_FALSE(ok);
  EXPECT_EQ(ov::CoreError::from_decode(r.take_error()).display(),
            "decoding failed: failed to decode Protobuf message: Inner.name: Outer.inner: invalid "
            "string value: data is not UTF-8 encoded");
}

// ---- envelope ----

TEST(SerEnvelope, VersionedAndNestedLayouts) {
  const Bytes m = hex("AA BB");
  EXPECT_EQ(to_hex(encode_versioned(m, 1)), "08 01 12 02 AA BB");
  EXPECT_EQ(to_hex(encode_versioned(m, 0)), "12 02 AA BB");
  EXPECT_EQ(to_hex(encode_versioned({}, 1)), "08 01");
  EXPECT_TRUE(encode_versioned({}, 0).empty());
  EXPECT_EQ(to_hex(wrap_nested_versioned({})), "FE 08 01");
  EXPECT_EQ(to_hex(wrap_nested_versioned(m)), "FE 08 01 12 02 AA BB");
  EXPECT_EQ(to_hex(wrap_artifact_versioned(m)), "12 02 AA BB");

  auto plain = encode_compressed(m, false, std::nullopt);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(to_hex(*plain), "12 02 AA BB");
  EXPECT_TRUE(encode_compressed({}, false, std::nullopt)->empty());
  EXPECT_EQ(to_hex(encode_versioned(*plain, 1)), "08 01 12 04 12 02 AA BB");

  // The one-buffer blob writer gives the same bytes as the two steps.
  for (const Bytes& msg : {Bytes{}, m, Bytes(300, 1)}) {
    for (std::uint32_t version : {0u, 1u}) {
      SCOPED_TRACE(msg.size());
      const Bytes two_steps =
          encode_versioned(*encode_compressed(msg, false, std::nullopt), version);
      EXPECT_EQ(to_hex(*encode_blob(msg, false, std::nullopt, version)), to_hex(two_steps));
    }
  }
  // The nested payload written in place matches the wrapped one.
  const Bytes in_place = wire::encode([&](auto& out) { nested_field(out, 7, m); });
  EXPECT_EQ(to_hex(in_place), "3A 07 " + to_hex(wrap_nested_versioned(m)));
}

TEST(SerEnvelope, CompressedRoundTrip) {
  for (const Bytes& m : {Bytes{}, str_bytes("hello hello hello hello"), Bytes(200'000, 7)}) {
    SCOPED_TRACE(m.size());
    auto c = encode_compressed(m, true, 19);
    ASSERT_TRUE(c.ok());
    ASSERT_GE(c->size(), 4u);
    EXPECT_EQ((*c)[0], 0x08);
    EXPECT_EQ((*c)[1], 0x01);
    EXPECT_EQ((*c)[2], 0x12);
    const Bytes blob = encode_versioned(*c, 1);
    auto opened = decode_compressed(decode_versioned(blob));
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    EXPECT_EQ(opened.value().tag, PayloadTag::V1);
    EXPECT_EQ(opened.value().data, m);
  }
  // Artifacts: always compressed, no version, read as V0.
  const Bytes m = str_bytes("artifact");
  auto c = compress_artifact(m);
  ASSERT_TRUE(c.ok());
  auto opened = decode_compressed(decode_versioned(wrap_artifact_versioned(*c)));
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value().tag, PayloadTag::V0);
  EXPECT_EQ(opened.value().data, m);
}

TEST(SerEnvelope, DecodeVersionedNeverFails) {
  struct Case {
    Bytes input;
    PayloadTag tag;
    Bytes data;
  };
  const Bytes garbage = hex("FF FF");
  const Bytes v7 = hex("08 07 12 01 AA");
  const Case cases[] = {
      {{}, PayloadTag::V0, {}},
      {hex("08 01"), PayloadTag::V1, {}},
      {hex("12 01 AA"), PayloadTag::V0, hex("AA")},
      {hex("08 81 80 80 80 10 12 01 AA"), PayloadTag::V1, hex("AA")},  // 2^32 + 1
      {v7, PayloadTag::Legacy, v7},
      {garbage, PayloadTag::Legacy, garbage},
      // Last occurrence wins, unknown fields are skipped.
      {hex("08 05 12 01 AA 08 01 18 03 12 01 BB"), PayloadTag::V1, hex("BB")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_hex(c.input));
    const PayloadVersion p = decode_versioned(c.input);
    EXPECT_EQ(p.tag, c.tag);
    EXPECT_EQ(to_hex(p.data), to_hex(c.data));
  }
}

TEST(SerEnvelope, NestedRule) {
  struct Case {
    Bytes field;
    PayloadTag tag;
    Bytes data;
  };
  const Bytes bare = hex("08 01 10 02");
  const Case cases[] = {
      {{}, PayloadTag::Legacy, {}},
      {bare, PayloadTag::Legacy, bare},
      {hex("FE"), PayloadTag::V0, {}},
      {hex("FE 08 01"), PayloadTag::V1, {}},
      {hex("FE 12 01 AA"), PayloadTag::V0, hex("AA")},
      {hex("FE 08 02 12 01 AA"), PayloadTag::Legacy, hex("08 02 12 01 AA")},
      {hex("FE FF"), PayloadTag::Legacy, hex("FF")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_hex(c.field));
    const PayloadView p = open_nested(c.field);
    EXPECT_EQ(p.tag, c.tag);
    EXPECT_EQ(to_hex(p.data), to_hex(c.data));
  }
}

Bytes zstd_frame(const Bytes& content) {
  Bytes out(ZSTD_compressBound(content.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 1));
  return out;
}

TEST(SerEnvelope, DecompressionOutcomes) {
  const Bytes a = str_bytes("first frame");
  const Bytes b = str_bytes("second");
  const Bytes two = concat({zstd_frame(a), zstd_frame(b)});
  Bytes truncated = zstd_frame(a);
  truncated.pop_back();

  // Each input with the I/O error it fails with, or the data it opens to.
  auto check = [](PayloadVersion input, const char* io_error, const Bytes& data) {
    SCOPED_TRACE(to_hex(input.data));
    const PayloadTag tag = input.tag;
    auto r = decode_compressed(std::move(input));
    if (io_error) {
      ASSERT_TRUE(!r.ok() && r.error().is_io_error());
      EXPECT_EQ(r.error().io_error().message, io_error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error().display();
      EXPECT_EQ(r.value().tag, tag);
      EXPECT_EQ(r.value().data, data);
    }
  };
  check({PayloadTag::V1, {}}, nullptr, {});
  check({PayloadTag::V1, hex("08 01")}, "incomplete frame", {});
  check({PayloadTag::V1, write_compressed_message(true, two)}, nullptr, concat({a, b}));
  check({PayloadTag::V1, write_compressed_message(true, truncated)}, "incomplete frame", {});
  check({PayloadTag::V1, write_compressed_message(true, hex("01 02 03 04 05"))},
        "Unknown frame descriptor", {});
  check({PayloadTag::V1, write_compressed_message(true, concat({zstd_frame(a), hex("28 B5")}))},
        "incomplete frame", {});
  // Not a SerCompressed: passed through untouched, tag kept.
  check({PayloadTag::Legacy, hex("FF 01")}, nullptr, hex("FF 01"));
  check({PayloadTag::V0, hex("12 01 AA")}, nullptr, hex("AA"));
}

TEST(SerEnvelope, LargeFramesDeclaringTheirSize) {
  // 40 MiB declared in the frame header: reserved only up to 32 MiB, then grown.
  const Bytes big(40u << 20, 0x5A);
  auto r = zstd_decompress(zstd_frame(big));
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_TRUE(r.value().to_vector() == big);
}

TEST(SerEnvelope, LyingContentSizeIsRefusedNotTrusted) {
  // A frame whose header declares far more content than it holds.
  Bytes frame = zstd_frame(str_bytes("abc"));
  ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), 3u);
  // Single-segment frame with a one-byte content size right after the
  // descriptor and the dictionary id (none here): the byte after the magic
  // number and the descriptor.
  ASSERT_EQ(frame[5], 3);
  frame[5] = 250;
  ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), 250u);
  auto r = zstd_decompress(frame);
  EXPECT_TRUE(!r.ok() && r.error().is_io_error());

  // The same lie over an empty last block, which the zstd library itself
  // lets through: refused as read under the default cap, and as too large
  // (from its header) under a cap below the declared size.
  const Bytes empty_block = hex("28 B5 2F FD A0 86 01 C0 02 01 00 00");
  ASSERT_EQ(ZSTD_getFrameContentSize(empty_block.data(), empty_block.size()), 0x02C00186u);
  auto lie = zstd_decompress(empty_block);
  EXPECT_TRUE(!lie.ok() && lie.error().is_io_error());
  auto capped = zstd_decompress(empty_block, std::size_t{1} << 16);
  EXPECT_TRUE(!capped.ok() && !capped.error().is_io_error());
}

// A slip between counting and writing faults instead of writing past the
// buffer: a write beyond its end, a delimited body that differs from its
// counted length, a buffer left short.
TEST(SerWire, WriterFaultsOnASizeSlip) {
  wire::Writer small(1);
  EXPECT_THROW(small.varint(300), ov::Fault);
  EXPECT_EQ(small.written(), 0u);
  EXPECT_THROW(small.raw(hex("01 02")), ov::Fault);
  EXPECT_THROW(small.fixed64(1), ov::Fault);

  // Routines that write differently on each run.
  int runs = 0;
  auto growing = [&](auto& out) { out.raw(Bytes(static_cast<std::size_t>(++runs), 7)); };
  EXPECT_THROW(wire::encode(growing), ov::Fault);
  runs = 2;
  auto shrinking = [&](auto& out) { out.raw(Bytes(static_cast<std::size_t>(--runs), 7)); };
  EXPECT_THROW(wire::encode(shrinking), ov::Fault);
  runs = 0;
  auto body_slip = [&](auto& out) {
    out.raw(hex("AA"));
    out.delimited(1, [&](auto& body) { body.raw(Bytes(++runs == 2 ? 1 : 2, 0)); });
  };
  // Counted as 5 bytes overall, but the body is one byte short when written.
  EXPECT_THROW(wire::encode(body_slip), ov::Fault);
  // A delimited body written but never counted, or counted but never written.
  runs = 0;
  auto extra_body = [&](auto& out) {
    if (++runs == 2) out.delimited(1, [](auto&) {});
  };
  EXPECT_THROW(wire::encode(extra_body), ov::Fault);
  runs = 0;
  auto missing_body = [&](auto& out) {
    if (++runs == 1) out.delimited(1, [](auto&) {});
  };
  EXPECT_THROW(wire::encode(missing_body), ov::Fault);
}

// Every delimited body runs twice, counted once and written once, however
// deep it is nested: recounting each body inside every enclosing one made
// deep messages cost their depth times over.
TEST(SerWire, NestedBodiesRunOnceEachPass) {
  int runs[6] = {};
  auto level = [&](auto& self, auto& out, int depth) -> void {
    ++runs[depth];
    out.varint_field(1, static_cast<std::uint64_t>(depth));
    if (depth + 1 < 6) out.delimited(2, [&](auto& inner) { self(self, inner, depth + 1); });
  };
  const Bytes bytes = wire::encode([&](auto& out) { level(level, out, 0); });
  for (int d = 0; d < 6; ++d) EXPECT_EQ(runs[d], 2) << "depth " << d;
  EXPECT_EQ(to_hex(bytes),
            "08 00 12 12 08 01 12 0E 08 02 12 0A 08 03 12 06 08 04 12 02 08 05");
}

// A body that writes nothing leaves out a field marked omit_empty; appended
// messages are the bytes each would encode to, one after the other.
TEST(SerWire, OmittedEmptyBodiesAndAppendedMessages) {
  auto emit = [](const Bytes& body) {
    return [&body](auto& out) {
      out.delimited(1, [&](auto& o) { o.raw(body); }, /*omit_empty=*/true);
      out.delimited(2, [&](auto& o) { o.raw(body); });
    };
  };
  const Bytes empty, two = hex("AA BB");
  EXPECT_EQ(to_hex(wire::encode(emit(empty))), "12 00");
  EXPECT_EQ(to_hex(wire::encode(emit(two))), "0A 02 AA BB 12 02 AA BB");

  Bytes out = hex("77");
  std::vector<std::size_t> lengths;
  for (const Bytes* body : {&two, &empty, &two}) wire::encode_append(out, lengths, emit(*body));
  EXPECT_EQ(to_hex(out), "77 0A 02 AA BB 12 02 AA BB 12 00 0A 02 AA BB 12 02 AA BB");
}

// A nested payload reads as its versioned part does, whichever road it takes.
TEST(SerEnvelope, NestedPayloadReadsAsItsVersionedPart) {
  for (const char* versioned :
       {"08 01 12 02 AA BB", "08 01 12 00", "08 01 12 80 00", "08 01 12 01 AA BB",
        "08 01 12 03 AA BB", "08 01 12 02 AA BB 08 00", "08 02 12 02 AA BB", "08 01 12",
        "12 02 AA BB 08 01", "08 01"}) {
    SCOPED_TRACE(versioned);
    Bytes field = hex("FE");
    const Bytes rest = hex(versioned);
    field.insert(field.end(), rest.begin(), rest.end());
    const PayloadView nested = open_nested(field);
    const PayloadView direct = decode_versioned_view(rest);
    EXPECT_EQ(nested.tag, direct.tag);
    EXPECT_EQ(to_hex(Bytes(nested.data.begin(), nested.data.end())),
              to_hex(Bytes(direct.data.begin(), direct.data.end())));
  }
}

// A blob whose message is written in place is the blob of that message.
TEST(SerEnvelope, BlobWrittenInPlaceMatchesTheBlobOfItsMessage) {
  for (const Bytes& msg : {Bytes{}, hex("AA BB"), Bytes(300, 1)}) {
    for (std::uint32_t version : {0u, 1u}) {
      for (bool compress : {false, true}) {
        SCOPED_TRACE(testing::Message() << msg.size() << " " << version << " " << compress);
        auto emit = [&](auto& out) { out.raw(msg); };
        EXPECT_EQ(to_hex(*encode_blob_with(emit, compress, std::nullopt, version)),
                  to_hex(*encode_blob(msg, compress, std::nullopt, version)));
      }
    }
  }
}

// Content that decompresses far beyond its size: `frames` copies of one
// zstd frame holding `mib` MiB of zeros, compressed by streaming.
Bytes zeros_bomb(std::size_t mib, int frames) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  const Bytes zeros(std::size_t{1} << 20, 0);
  Bytes frame(ZSTD_CStreamOutSize() * 4);
  ZSTD_outBuffer out{frame.data(), frame.size(), 0};
  for (std::size_t i = 0; i < mib; ++i) {
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    while (in.pos < in.size)
      EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(ctx.get(), &out, &in, ZSTD_e_continue)));
  }
  ZSTD_inBuffer none{nullptr, 0, 0};
  while (ZSTD_compressStream2(ctx.get(), &out, &none, ZSTD_e_end) != 0) {
  }
  frame.resize(out.pos);
  Bytes bomb;
  for (int i = 0; i < frames; ++i) bomb.insert(bomb.end(), frame.begin(), frame.end());
  return bomb;
}

TEST(SerEnvelope, DecompressionStopsAtTheLimit) {
  const Bytes bomb = zeros_bomb(8, 4);  // 32 MiB of zeros, a few kilobytes
  ASSERT_LT(bomb.size(), 64u << 10);
  const std::size_t content = std::size_t{32} << 20;
  auto whole = zstd_decompress(bomb, content);
  ASSERT_TRUE(whole.ok()) << whole.error().display();
  EXPECT_EQ(whole.value().size(), content);
  // Grown with the output: never more than twice what it holds.
  EXPECT_LE(whole.value().capacity(), 2 * content);

  for (std::size_t limit : {content - 1, std::size_t{1} << 20, std::size_t{0}}) {
    SCOPED_TRACE(limit);
    auto r = zstd_decompress(bomb, limit);
    ASSERT_TRUE(!r.ok() && r.error().is_core_error());
    EXPECT_EQ(r.error().core_error().kind(), ov::ErrorKind::Decoding);
    EXPECT_EQ(r.error().display(), "decoding failed: decompressed payload larger than the limit of " +
                                  std::to_string(limit) + " bytes");
  }
}

TEST(SerEnvelope, LargeContentIsCountedBeforeItIsHeld) {
  const Bytes bomb = zeros_bomb(8, 4);  // 32 MiB of zeros
  const std::size_t content = std::size_t{32} << 20, measure_above = std::size_t{1} << 20;
  // Within the limit: one buffer of the exact size (and its spare byte).
  auto whole = zstd_decompress(bomb, content, measure_above);
  ASSERT_TRUE(whole.ok()) << whole.error().display();
  EXPECT_EQ(whole.value().size(), content);
  EXPECT_EQ(whole.value().capacity(), content + 1);
  // Beyond it: refused by the count, with the same error as without it.
  auto r = zstd_decompress(bomb, content - 1, measure_above);
  ASSERT_TRUE(!r.ok() && r.error().is_core_error());
  EXPECT_EQ(r.error().display(), "decoding failed: decompressed payload larger than the limit of " +
                                std::to_string(content - 1) + " bytes");
  // A broken stream past the threshold reports the decoder's own error.
  Bytes cut(bomb.begin(), bomb.end() - 3);
  auto cut_read = zstd_decompress(cut, content, measure_above);
  EXPECT_TRUE(!cut_read.ok() && cut_read.error().is_io_error());
}

TEST(SerEnvelope, PublicDecodersRefuseAFrameDeclaringMoreThanTheLimit) {
  // A frame header declaring 3 GiB (eight-byte content size), then an empty
  // last block: refused on the header alone, before anything is allocated.
  Bytes frame = hex("28 B5 2F FD C0 00");
  const std::uint64_t declared = std::uint64_t{3} << 30;
  for (int i = 0; i < 8; ++i) frame.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
  frame.insert(frame.end(), {0x01, 0x00, 0x00});
  ASSERT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), declared);
  const Bytes blob = encode_versioned(write_compressed_message(true, frame), 1);
  auto r = decode_solution(blob);
  ASSERT_TRUE(!r.ok() && r.error().is_core_error());
  EXPECT_EQ(r.error().display(),
            "decoding failed: decompressed payload larger than the limit of 2147483648 bytes");
}

}  // namespace
