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

// ---- sinks ----

// Every message is written by one routine, `emit(out, message)`, run twice:
// once on a SizeCounter for the exact size and the length of every delimited
// body, then on a Writer holding a buffer of that size, which takes those
// lengths in the same order: each body is thus counted once however deep it
// is nested. Both sinks share these field helpers; the primitives (varint,
// fixed64, raw, doubles, delimited, varint runs) are the sink's own.
template <typename Sink>
class FieldSink {
 public:
  void key(std::uint32_t field, WireType wt) { self().varint(make_key(field, wt)); }
  void f64(double d) { self().fixed64(std::bit_cast<std::uint64_t>(d)); }

  void varint_field(std::uint32_t field, std::uint64_t v) {
    key(field, WireType::Varint);
    self().varint(v);
  }
  void double_field(std::uint32_t field, double d) {
    key(field, WireType::SixtyFourBit);
    f64(d);
  }
  void bytes_field(std::uint32_t field, ByteView b) {
    key(field, WireType::LengthDelimited);
    self().varint(b.size());
    self().raw(b);
  }
  void string_field(std::uint32_t field, std::string_view s) {
    bytes_field(field, as_bytes(s));
  }

  // Packed lists and string lists, each omitted when empty. A packed list
  // measures its own length, so it takes no delimited body.
  template <typename T, typename Conv>
  void packed_varints(std::uint32_t field, std::span<const T> values, Conv conv) {
    if (values.empty()) return;
    std::size_t len = 0;
    for (const T& v : values) len += varint_size(conv(v));
    key(field, WireType::LengthDelimited);
    self().varint(len);
    self().varint_run(len, values, conv);
  }
  void packed_u32(std::uint32_t field, std::span<const std::uint32_t> values) {
    packed_varints(field, values, [](std::uint32_t v) { return v; });
  }
  void packed_flags(std::uint32_t field, std::span<const std::uint8_t> flags) {
    if (!flags.empty()) bytes_field(field, flags);
  }
  void packed_f64(std::uint32_t field, std::span<const double> values) {
    if (values.empty()) return;
    key(field, WireType::LengthDelimited);
    self().varint(values.size_bytes());
    self().doubles(values);
  }
  void strings(std::uint32_t field, std::span<const std::string_view> values) {
    for (std::string_view v : values) string_field(field, v);
  }

 private:
  Sink& self() { return static_cast<Sink&>(*this); }
};

// Counts the bytes an emit routine writes, and keeps the length of every
// delimited body in the order the bodies begin.
class SizeCounter : public FieldSink<SizeCounter> {
 public:
  SizeCounter() = default;
  // Keeps the lengths in `storage` (emptied first).
  explicit SizeCounter(std::vector<std::size_t> storage) : lengths_(std::move(storage)) {
    lengths_.clear();
  }
  void varint(std::uint64_t v) { n_ += varint_size(v); }
  void fixed64(std::uint64_t) { n_ += sizeof(std::uint64_t); }
  void raw(ByteView b) { n_ += b.size(); }
  void doubles(std::span<const double> values) { n_ += values.size_bytes(); }
  template <typename T, typename Conv>
  void varint_run(std::size_t len, std::span<const T>, Conv) {
    n_ += len;
  }
  // A length-delimited field whose body `body(sink)` writes; `omit_empty`
  // leaves the field out when the body writes nothing.
  template <typename Body>
  void delimited(std::uint32_t field, Body&& body, bool omit_empty = false) {
    const std::size_t slot = lengths_.size();
    lengths_.push_back(0);
    const std::size_t start = n_;
    body(*this);
    const std::size_t len = n_ - start;
    lengths_[slot] = len;
    if (omit_empty && len == 0) return;
    key(field, WireType::LengthDelimited);
    varint(len);
  }
  std::size_t size() const { return n_; }
  std::vector<std::size_t> take_lengths() && { return std::move(lengths_); }

 private:
  std::size_t n_ = 0;
  std::vector<std::size_t> lengths_;
};

// Writes into a buffer of a size given in advance, each delimited body under
// the length counted for it (in the order the bodies begin). Every write is
// checked against the end of that buffer and every delimited body against the
// length written before it: a slip between counting and writing is a bug and
// faults, it never writes past the buffer.
class Writer : public FieldSink<Writer> {
 public:
  // Into a buffer of its own.
  explicit Writer(std::size_t size, std::vector<std::size_t> lengths = {});
  // Into `size` bytes at `data`, owned by the caller.
  Writer(std::uint8_t* data, std::size_t size, std::vector<std::size_t> lengths);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void varint(std::uint64_t v) {
    reserve(varint_size(v));
    put_varint(v);
  }
  // The varints of a packed list measured as `len` bytes.
  template <typename T, typename Conv>
  void varint_run(std::size_t len, std::span<const T> values, Conv conv) {
    const std::size_t start = pos_;
    for (const T& v : values) varint(conv(v));
    check_body(len, pos_ - start);
  }
  void fixed64(std::uint64_t v) {
    reserve(sizeof v);
    for (std::size_t i = 0; i < sizeof v; ++i)
      data_[pos_++] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void raw(ByteView b) {
    reserve(b.size());
    if (!b.empty()) std::memcpy(data_ + pos_, b.data(), b.size());
    pos_ += b.size();
  }
  void doubles(std::span<const double> values) {
    if constexpr (std::endian::native == std::endian::little) {
      raw({reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()});
    } else {
      for (double d : values) f64(d);
    }
  }
  template <typename Body>
  void delimited(std::uint32_t field, Body&& body, bool omit_empty = false) {
    if (next_length_ == lengths_.size()) uncounted();
    const std::size_t len = lengths_[next_length_++];
    if (!omit_empty || len != 0) {
      key(field, WireType::LengthDelimited);
      varint(len);
    }
    const std::size_t start = pos_;
    body(*this);
    check_body(len, pos_ - start);
  }

  std::size_t written() const { return pos_; }
  // Faults when fewer bytes were written than sized, or fewer delimited
  // bodies than counted.
  void check_finished() const;
  // check_finished, then the buffer of its own.
  Bytes finish() &&;
  // The lengths' storage, for the next count.
  std::vector<std::size_t> take_lengths() && { return std::move(lengths_); }

 private:
  // Faults unless n more bytes fit.
  void reserve(std::size_t n) {
    if (n > size_ - pos_) overflow(n);
  }
  // Unchecked: the caller reserved the room (varint does).
  void put_varint(std::uint64_t v) {
    while (v >= 0x80) {
      data_[pos_++] = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    data_[pos_++] = static_cast<std::uint8_t>(v);
  }
  [[noreturn]] void overflow(std::size_t n) const;
  [[noreturn]] void uncounted() const;
  void check_body(std::size_t counted, std::size_t written) const;

  Bytes own_;
  std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::vector<std::size_t> lengths_;
  std::size_t next_length_ = 0;
};

// The bytes of `emit(sink)`: counted, then written into one buffer of
// exactly that size.
template <typename Emit>
Bytes encode(Emit&& emit) {
  SizeCounter counter;
  emit(counter);
  const std::size_t size = counter.size();
  Writer w(size, std::move(counter).take_lengths());
  emit(w);
  return std::move(w).finish();
}

// The same into `allocate(size)`, a buffer of exactly that size handed out by
// the caller; false, with nothing written, when it hands out nullptr.
template <typename Emit, typename Allocate>
bool encode_into(Emit&& emit, Allocate&& allocate) {
  SizeCounter counter;
  emit(counter);
  const std::size_t size = counter.size();
  std::uint8_t* data = allocate(size);
  if (data == nullptr) return false;
  Writer w(data, size, std::move(counter).take_lengths());
  emit(w);
  w.check_finished();
  return true;
}

// Appends the bytes of `emit(sink)` to `out` the same way, written in place
// at its end; `lengths` is storage kept from one call to the next, so that
// appending many small messages allocates only while `out` grows.
template <typename Emit>
void encode_append(Bytes& out, std::vector<std::size_t>& lengths, Emit&& emit) {
  lengths.clear();
  SizeCounter counter(std::move(lengths));
  emit(counter);
  const std::size_t size = counter.size();
  const std::size_t start = out.size();
  out.resize(start + size);
  Writer w(out.data() + start, size, std::move(counter).take_lengths());
  emit(w);
  w.check_finished();
  lengths = std::move(w).take_lengths();
}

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

  // Forms of up to three bytes, by far the most common (keys, lengths,
  // indices below 2^21), are read inline; every other form and every failure
  // takes the full routine from the start.
  bool read_varint(std::uint64_t& out) {
    if (size_ - pos_ >= 3) {
      const std::uint8_t* p = data_ + pos_;
      if (p[0] < 0x80) {
        out = p[0];
        pos_ += 1;
        return true;
      }
      const std::uint64_t low = p[0] & 0x7F;
      if (p[1] < 0x80) {
        out = low | std::uint64_t{p[1]} << 7;
        pos_ += 2;
        return true;
      }
      if (p[2] < 0x80) {
        out = low | std::uint64_t{p[1] & 0x7Fu} << 7 | std::uint64_t{p[2]} << 14;
        pos_ += 3;
        return true;
      }
    } else if (pos_ < size_ && data_[pos_] < 0x80) {
      out = data_[pos_++];
      return true;
    }
    return read_varint_full(out);
  }
  bool read_key(std::uint32_t& field, WireType& wt) {
    if (pos_ < size_) {
      const std::uint8_t b = data_[pos_];
      if (b < 0x80 && (b & 0x07) <= 5 && (b >> 3) != 0) {
        ++pos_;
        field = b >> 3;
        wt = static_cast<WireType>(b & 0x07);
        return true;
      }
    }
    return read_key_full(field, wt);
  }
  bool check_wire_type(WireType got, WireType want) {
    return got == want || wrong_wire_type(got, want);
  }
  bool skip_field(std::uint32_t field, WireType wt);

  // Scalars, each checking its wire type.
  bool read_uint64(WireType wt, std::uint64_t& out) {
    return check_wire_type(wt, WireType::Varint) && read_varint(out);
  }
  bool read_uint32(WireType wt, std::uint32_t& out) {  // the low 32 bits
    std::uint64_t v = 0;
    if (!read_uint64(wt, v)) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
  }
  bool read_int64(WireType wt, std::int64_t& out);    // two's complement, no zig-zag
  bool read_bool(WireType wt, bool& out);             // any non-zero varint
  bool read_double(WireType wt, double& out);
  // A view into the buffer (no copy).
  bool read_bytes(WireType wt, ByteView& out) {
    if (!check_wire_type(wt, WireType::LengthDelimited)) return false;
    std::size_t limit = 0;
    if (!read_limit(limit)) return false;
    out = ByteView(data_ + pos_, limit - pos_);
    pos_ = limit;
    return true;
  }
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
    std::size_t limit = 0;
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
  bool read_varint_full(std::uint64_t& out);
  bool read_key_full(std::uint32_t& field, WireType& wt);
  // Records the mismatch; returns false.
  bool wrong_wire_type(WireType got, WireType want);
  bool enter_check();
  // Reads a length and checks it against the whole buffer; `limit` is the end.
  bool read_limit(std::size_t& limit) {
    std::uint64_t len = 0;
    if (!read_varint(len)) return false;
    if (len > remaining()) return underflow();
    limit = pos_ + static_cast<std::size_t>(len);
    return true;
  }
  bool end_limit(std::size_t limit) { return pos_ == limit || length_exceeded(); }
  // "buffer underflow" and "delimited length exceeded"; both return false.
  bool underflow();
  bool length_exceeded();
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
