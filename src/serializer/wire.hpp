// The protocol-buffers wire format (proto3 encoding) for the handful of
// messages the serializer needs: a writer that fills a buffer sized exactly in
// advance, and a reader over one whole buffer that reports failures with the
// (message, field) context stack of the decoder.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/core_error.hpp"

namespace ov::ser::wire {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class WireType : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

// "Varint", "SixtyFourBit", "LengthDelimited", "StartGroup", "EndGroup", "ThirtyTwoBit".
std::string_view wire_type_name(WireType wt);

// Nesting of sub-messages and skipped groups allowed below one buffer.
inline constexpr int kRecursionLimit = 100;

ByteView as_bytes(std::string_view s);
std::string_view as_chars(ByteView b);

// ---- sizes ----

constexpr std::size_t varint_size(std::uint64_t v) {
  // 1 + floor(bit_width / 7), with 0 taking one byte.
  return v < 0x80 ? 1 : (static_cast<std::size_t>(std::bit_width(v)) + 6) / 7;
}
constexpr std::uint32_t make_key(std::uint32_t field, WireType wt) {
  return (field << 3) | static_cast<std::uint32_t>(wt);
}
constexpr std::size_t key_size(std::uint32_t field) {
  return varint_size(make_key(field, WireType::Varint));
}
// Key, length varint and the body.
constexpr std::size_t delimited_size(std::uint32_t field, std::size_t body) {
  return key_size(field) + varint_size(body) + body;
}

inline std::size_t packed_u32_body(std::span<const std::uint32_t> values) {
  std::size_t n = 0;
  for (std::uint32_t v : values) n += varint_size(v);
  return n;
}
// A packed field of the given body, or nothing when the list is empty.
constexpr std::size_t packed_size(std::uint32_t field, std::size_t count, std::size_t body) {
  return count == 0 ? 0 : delimited_size(field, body);
}
// One length-delimited field per string.
inline std::size_t strings_size(std::uint32_t field, std::span<const std::string_view> values) {
  std::size_t n = 0;
  for (std::string_view v : values) n += delimited_size(field, v.size());
  return n;
}

// ---- writer ----

// Writes into a buffer allocated once at the exact size of the message; the
// caller computes that size with the helpers above. A size that disagrees with
// what is written is a bug and faults.
class Writer {
 public:
  explicit Writer(std::size_t exact_size);

  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      *p_++ = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    *p_++ = static_cast<std::uint8_t>(v);
  }
  void key(std::uint32_t field, WireType wt) { varint(make_key(field, wt)); }
  void fixed64(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p_, &v, 8);
      p_ += 8;
    } else {
      for (int i = 0; i < 8; ++i) *p_++ = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }
  void f64(double d) { fixed64(std::bit_cast<std::uint64_t>(d)); }
  void raw(ByteView b) {
    if (!b.empty()) std::memcpy(p_, b.data(), b.size());
    p_ += b.size();
  }

  // Field helpers: key then value.
  void varint_field(std::uint32_t field, std::uint64_t v) {
    key(field, WireType::Varint);
    varint(v);
  }
  void double_field(std::uint32_t field, double d) {
    key(field, WireType::SixtyFourBit);
    f64(d);
  }
  void bytes_field(std::uint32_t field, ByteView b) {
    key(field, WireType::LengthDelimited);
    varint(b.size());
    raw(b);
  }
  void string_field(std::uint32_t field, std::string_view s) { bytes_field(field, as_bytes(s)); }
  // Opens a length-delimited field whose body the caller writes next.
  void delimited_header(std::uint32_t field, std::size_t body) {
    key(field, WireType::LengthDelimited);
    varint(body);
  }
  void packed_doubles(std::uint32_t field, std::span<const double> values) {
    delimited_header(field, values.size() * 8);
    if constexpr (std::endian::native == std::endian::little) {
      if (!values.empty()) std::memcpy(p_, values.data(), values.size() * 8);
      p_ += values.size() * 8;
    } else {
      for (double d : values) f64(d);
    }
  }
  template <typename T, typename Conv>
  void packed_varints(std::uint32_t field, std::span<const T> values, std::size_t body, Conv conv) {
    delimited_header(field, body);
    for (const T& v : values) varint(conv(v));
  }

  // Packed lists and string lists, each omitted when empty.
  void packed_u32(std::uint32_t field, std::span<const std::uint32_t> values) {
    if (values.empty()) return;
    delimited_header(field, packed_u32_body(values));
    for (std::uint32_t v : values) varint(v);
  }
  void packed_flags(std::uint32_t field, std::span<const std::uint8_t> flags) {
    if (!flags.empty()) bytes_field(field, flags);
  }
  void packed_f64(std::uint32_t field, std::span<const double> values) {
    if (!values.empty()) packed_doubles(field, values);
  }
  void strings(std::uint32_t field, std::span<const std::string_view> values) {
    for (std::string_view v : values) string_field(field, v);
  }

  std::size_t written() const { return static_cast<std::size_t>(p_ - buf_.data()); }
  // The finished buffer; faults when fewer or more bytes were written than sized.
  Bytes finish() &&;

 private:
  Bytes buf_;
  std::uint8_t* p_;
};

// ---- reader ----

// Reads fields from one whole buffer. Values are read against the end of the
// whole buffer and only then compared with the end of the enclosing
// sub-message or packed run, so a value that overshoots its container fails
// with "delimited length exceeded" and one that overshoots the input with
// "buffer underflow" or "invalid varint". Every read returns false on
// failure, with the error kept in the reader; the caller adds its (message,
// field) pair with `context` while the error travels outward.
class Reader {
 public:
  explicit Reader(ByteView whole);

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return size_ - pos_; }

  bool read_varint(std::uint64_t& out);
  bool read_key(std::uint32_t& field, WireType& wt);
  bool check_wire_type(WireType got, WireType want);
  bool skip_field(std::uint32_t field, WireType wt);

  // Scalars, each checking its wire type.
  bool read_uint64(WireType wt, std::uint64_t& out);
  bool read_uint32(WireType wt, std::uint32_t& out);  // the low 32 bits
  bool read_int64(WireType wt, std::int64_t& out);    // two's complement, no zig-zag
  bool read_bool(WireType wt, bool& out);             // any non-zero varint
  bool read_double(WireType wt, double& out);
  // A view into the buffer (no copy).
  bool read_bytes(WireType wt, ByteView& out);
  bool read_string(WireType wt, std::string_view& out);

  // Repeated scalars: packed (length-delimited) or one value per field, appended.
  bool read_repeated_uint64(WireType wt, std::vector<std::uint64_t>& out);
  bool read_repeated_uint32(WireType wt, std::vector<std::uint32_t>& out);
  bool read_repeated_int64(WireType wt, std::vector<std::int64_t>& out);
  bool read_repeated_bool(WireType wt, std::vector<bool>& out);
  bool read_repeated_double(WireType wt, std::vector<double>& out);
  // Repeated strings and bytes: one field per element, appended as views.
  bool read_repeated_string(WireType wt, std::vector<std::string_view>& out);
  bool read_repeated_bytes(WireType wt, std::vector<ByteView>& out);

  // Reads a length-delimited sub-message, calling on_field(field, wire type)
  // for each of its fields; `check_type` false skips the wire-type check (map
  // entries). The nesting budget is one level lower inside.
  template <typename OnField>
  bool read_message(WireType wt, OnField&& on_field, bool check_type = true) {
    if (check_type && !check_wire_type(wt, WireType::LengthDelimited)) return false;
    if (!enter_check()) return false;
    std::size_t limit;
    if (!read_limit(limit)) return false;
    --depth_;
    const bool ok = fields_until(limit, on_field);
    ++depth_;
    return ok && end_limit(limit);
  }

  // Reads fields until `limit` (the end of the whole buffer for a top-level message).
  template <typename OnField>
  bool fields_until(std::size_t limit, OnField&& on_field) {
    while (pos_ < limit) {
      std::uint32_t field;
      WireType wt;
      if (!read_key(field, wt)) return false;
      if (!on_field(field, wt)) return false;
    }
    return true;
  }
  template <typename OnField>
  bool read_all(OnField&& on_field) {
    return fields_until(size_, on_field);
  }

  // Records a failure; returns false.
  bool fail(std::string description);
  // Adds the (message, field) pair of the value that failed; returns false.
  bool context(const char* message, const char* field);
  const DecodeError& error() const { return error_; }
  DecodeError take_error() { return std::move(error_); }

 private:
  bool enter_check();
  // Reads a length and checks it against the whole buffer; `limit` is the end.
  bool read_limit(std::size_t& limit);
  bool end_limit(std::size_t limit);
  bool skip_group(std::uint32_t field);
  template <typename T, typename Conv>
  bool packed_varints(std::vector<T>& out, Conv conv);
  bool packed_fixed64(std::vector<double>& out);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int depth_ = kRecursionLimit;
  DecodeError error_;
};

}  // namespace ov::ser::wire
