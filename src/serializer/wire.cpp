/*
 * Holds the reader's slow paths and the writer's out-of-line fault reporting for the protobuf wire
 * format. A Reader failure records its description in `error_` and clears the context stack, and
 * callers then push (message, field) pairs with `context` as the false result travels outward.
 * Field skipping walks nested groups under the same `depth_` budget as sub-messages. The packed
 * readers grow the output once per run and read values against the whole buffer, leaving
 * `end_limit` to catch a run that overshoots its own length.
 */
#include "serializer/wire.hpp"

#include <algorithm>
#include <limits>

#include "fault/fault.hpp"
#include "util/utf8.hpp"

namespace ov::ser::wire {

// The switch names all six enumerators, so "Unknown" is reached only by a value cast from outside
// the enum.
std::string_view wire_type_name(WireType wt) {
  switch (wt) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  return "Unknown";
}

// Reinterprets without copying, so the view is valid only while `s`'s storage lives.
ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string_view as_chars(ByteView b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// ---- Writer ----

Writer::Writer(std::size_t size, std::vector<std::size_t> lengths)
    : own_(size), data_(own_.data()), size_(size), lengths_(std::move(lengths)) {}

// `own_` stays empty here, so `finish` would hand back an empty vector; callers of this form use
// `check_finished` instead.
Writer::Writer(std::uint8_t* data, std::size_t size, std::vector<std::size_t> lengths)
    : data_(data), size_(size), lengths_(std::move(lengths)) {}

void Writer::uncounted() const {
  fault("protobuf writer: a delimited body was not counted before it was written");
}

// Reports the bytes asked for against the bytes left, e.g. 5 bytes with 3 of 10 left.
void Writer::overflow(std::size_t n) const {
  fault("protobuf writer: " + std::to_string(n) + " bytes do not fit the " +
        std::to_string(size_ - pos_) + " left of a buffer sized " + std::to_string(size_));
}

void Writer::check_body(std::size_t counted, std::size_t written) const {
  OV_CHECK(counted == written,
           "protobuf writer: a delimited body differs from its counted length");
}

// The first check catches a write pass that produced fewer bytes than counted, and the second
// catches one that skipped a delimited body the count recorded.
void Writer::check_finished() const {
  OV_CHECK(pos_ == size_, "protobuf writer: encoded size differs from the computed size");
  OV_CHECK(next_length_ == lengths_.size(),
           "protobuf writer: fewer delimited bodies written than counted");
}

Bytes Writer::finish() && {
  check_finished();
  return std::move(own_);
}

// ---- Reader ----

Reader::Reader(ByteView whole) : data_(whole.data()), size_(whole.size()) {}

// Clearing the stack drops contexts left over from an earlier failure.
bool Reader::fail(std::string description) {
  error_.description = std::move(description);
  error_.stack.clear();
  return false;
}

bool Reader::context(const char* message, const char* field) {
  error_.stack.push_back(DecodeContext{message, field});
  return false;
}

// Bytes 0xAC 0x02 give 0x2C | (2 << 7) = 300. Nine bytes carry 63 bits, which is why the tenth may
// hold only 0 or 1. Input that ends before a byte below 0x80, including empty input, fails here.
bool Reader::read_varint_full(std::uint64_t& out) {
  std::uint64_t value = 0;
  const std::size_t avail = size_ - pos_;
  const std::size_t max = avail < 10 ? avail : 10;
  for (std::size_t count = 0; count < max; ++count) {
    const std::uint8_t byte = data_[pos_ + count];
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (count * 7);
    if (byte < 0x80) {
      // The tenth byte may only carry the top bit of a 64-bit value.
      if (count == 9 && byte >= 0x02) return fail("invalid varint");
      pos_ += count + 1;
      out = value;
      return true;
    }
  }
  return fail("invalid varint");
}

// Key 0x0A gives field 1 and wire type 2 (LengthDelimited); wire types 6 and 7 and keys wider than
// 32 bits are refused.
bool Reader::read_key_full(std::uint32_t& field, WireType& wt) {
  std::uint64_t key;
  if (!read_varint(key)) return false;
  if (key > std::numeric_limits<std::uint32_t>::max()) {
    return fail("invalid key value: " + std::to_string(key));
  }
  const std::uint64_t type = key & 0x07;
  if (type > 5) return fail("invalid wire type value: " + std::to_string(type));
  wt = static_cast<WireType>(type);
  field = static_cast<std::uint32_t>(key >> 3);
  if (field == 0) return fail("invalid tag value: 0");
  return true;
}

bool Reader::wrong_wire_type(WireType got, WireType want) {
  std::string text = "invalid wire type: ";
  text += wire_type_name(got);
  text += " (expected ";
  text += wire_type_name(want);
  text += ')';
  return fail(std::move(text));
}

bool Reader::enter_check() {
  if (depth_ <= 0) return fail("recursion limit reached");
  return true;
}

bool Reader::underflow() { return fail("buffer underflow"); }

bool Reader::length_exceeded() { return fail("delimited length exceeded"); }

// Reads keys until the EndGroup whose field matches the StartGroup's, so nested groups must close
// in order. Each inner skip runs one level deeper in the recursion budget.
bool Reader::skip_group(std::uint32_t field) {
  for (;;) {
    std::uint32_t inner;
    WireType wt;
    if (!read_key(inner, wt)) return false;
    if (wt == WireType::EndGroup) {
      if (inner != field) return fail("unexpected end group tag");
      return true;
    }
    --depth_;
    const bool ok = skip_field(inner, wt);
    ++depth_;
    if (!ok) return false;
  }
}

// `len` stays 0 for Varint and StartGroup, so the shared bounds check below only ever advances
// past fixed-width and length-delimited bodies.
bool Reader::skip_field(std::uint32_t field, WireType wt) {
  if (!enter_check()) return false;
  std::uint64_t len = 0;
  switch (wt) {
    case WireType::Varint: {
      std::uint64_t ignored;
      if (!read_varint(ignored)) return false;
      break;
    }
    case WireType::ThirtyTwoBit: len = 4; break;
    case WireType::SixtyFourBit: len = 8; break;
    case WireType::LengthDelimited:
      if (!read_varint(len)) return false;
      break;
    case WireType::StartGroup:
      if (!skip_group(field)) return false;
      break;
    // An EndGroup met here has no StartGroup open, since `skip_group` consumes matching ones
    // itself.
    case WireType::EndGroup: return fail("unexpected end group tag");
  }
  if (len > remaining()) return fail("buffer underflow");
  pos_ += static_cast<std::size_t>(len);
  return true;
}

// A negative value arrives as its 64-bit two's complement, e.g. -1 as a ten-byte varint of all
// ones.
bool Reader::read_int64(WireType wt, std::int64_t& out) {
  std::uint64_t v;
  if (!read_uint64(wt, v)) return false;
  out = static_cast<std::int64_t>(v);
  return true;
}

bool Reader::read_bool(WireType wt, bool& out) {
  std::uint64_t v;
  if (!read_uint64(wt, v)) return false;
  out = v != 0;
  return true;
}

// The value is stored little-endian whatever the host order, matching `Writer::fixed64`.
bool Reader::read_double(WireType wt, double& out) {
  if (!check_wire_type(wt, WireType::SixtyFourBit)) return false;
  if (remaining() < 8) return fail("buffer underflow");
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, data_ + pos_, 8);
  } else {
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
  }
  pos_ += 8;
  out = std::bit_cast<double>(bits);
  return true;
}

// The resulting view points into the input buffer and is refused unless it is valid UTF-8.
bool Reader::read_string(WireType wt, std::string_view& out) {
  ByteView b;
  if (!read_bytes(wt, b)) return false;
  out = as_chars(b);
  if (!util::is_valid_utf8(out)) return fail("invalid string value: data is not UTF-8 encoded");
  return true;
}

template <typename T, typename Conv>
bool Reader::packed_varints(std::vector<T>& out, Conv conv) {
  std::size_t limit = 0;
  if (!read_limit(limit)) return false;
  // Each value takes at least one byte, so this never over-reserves the input.
  // Growth stays geometric: an exact reserve per run would make a list split
  // over many packed fields quadratic to read.
  const std::size_t need = out.size() + (limit - pos_);
  if (need > out.capacity()) out.reserve(std::max(need, 2 * out.capacity()));
  // Values are read against the whole buffer; a run that overshoots its own
  // length is caught by end_limit.
  while (pos_ < limit) {
    if (data_[pos_] < 0x80) {  // one-byte fast path
      out.push_back(conv(data_[pos_]));
      ++pos_;
      continue;
    }
    std::uint64_t v;
    if (!read_varint(v)) return false;
    out.push_back(conv(v));
  }
  return end_limit(limit);
}

// With a 12-byte body, one double is copied whole and the remaining 4 bytes start an eight-byte
// read. That read either underflows the buffer or ends 4 bytes past `limit`, which `end_limit`
// then refuses.
bool Reader::packed_fixed64(std::vector<double>& out) {
  std::size_t limit = 0;
  if (!read_limit(limit)) return false;
  const std::size_t body = limit - pos_;
  const std::size_t whole = body / 8;
  const std::size_t old = out.size();
  out.resize(old + whole);
  if constexpr (std::endian::native == std::endian::little) {
    if (whole) std::memcpy(out.data() + old, data_ + pos_, whole * 8);
    pos_ += whole * 8;
  } else {
    for (std::size_t i = 0; i < whole; ++i) {
      double d;
      // The result can be ignored because `read_limit` already placed all `whole * 8` bytes inside
      // the buffer.
      read_double(WireType::SixtyFourBit, d);
      out[old + i] = d;
    }
  }
  if (pos_ < limit) {
    // A partial last value is read against the whole buffer, like any other.
    double d;
    if (!read_double(WireType::SixtyFourBit, d)) return false;
    out.push_back(d);
  }
  return end_limit(limit);
}

// A field may arrive packed in some occurrences and unpacked in others. Both forms append, so
// values keep their wire order.
bool Reader::read_repeated_uint64(WireType wt, std::vector<std::uint64_t>& out) {
  if (wt == WireType::LengthDelimited) {
    return packed_varints(out, [](std::uint64_t v) { return v; });
  }
  std::uint64_t v;
  if (!read_uint64(wt, v)) return false;
  out.push_back(v);
  return true;
}

// Keeps only the low 32 bits, as `read_uint32` does for a single value.
bool Reader::read_repeated_uint32(WireType wt, std::vector<std::uint32_t>& out) {
  if (wt == WireType::LengthDelimited) {
    return packed_varints(out, [](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
  }
  std::uint32_t v;
  if (!read_uint32(wt, v)) return false;
  out.push_back(v);
  return true;
}

bool Reader::read_repeated_int64(WireType wt, std::vector<std::int64_t>& out) {
  if (wt == WireType::LengthDelimited) {
    return packed_varints(out, [](std::uint64_t v) { return static_cast<std::int64_t>(v); });
  }
  std::int64_t v;
  if (!read_int64(wt, v)) return false;
  out.push_back(v);
  return true;
}

// Any non-zero varint, such as 2, reads as true.
bool Reader::read_repeated_bool(WireType wt, std::vector<bool>& out) {
  if (wt == WireType::LengthDelimited) {
    return packed_varints(out, [](std::uint64_t v) { return v != 0; });
  }
  bool v;
  if (!read_bool(wt, v)) return false;
  out.push_back(v);
  return true;
}

bool Reader::read_repeated_double(WireType wt, std::vector<double>& out) {
  if (wt == WireType::LengthDelimited) return packed_fixed64(out);
  double v;
  if (!read_double(wt, v)) return false;
  out.push_back(v);
  return true;
}

// Strings have no packed form, so every field occurrence adds one element.
bool Reader::read_repeated_string(WireType wt, std::vector<std::string_view>& out) {
  std::string_view v;
  if (!read_string(wt, v)) return false;
  out.push_back(v);
  return true;
}

// Each element views the input buffer, so the buffer must outlive `out`.
bool Reader::read_repeated_bytes(WireType wt, std::vector<ByteView>& out) {
  ByteView v;
  if (!read_bytes(wt, v)) return false;
  out.push_back(v);
  return true;
}

}  // namespace ov::ser::wire
