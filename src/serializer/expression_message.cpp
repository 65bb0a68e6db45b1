/*
 * Encodes expressions as version-1 SerExpression messages and decodes messages of versions 0 and 1
 * back into Expressions bound to a shared environment. Writing builds an ExpressionMessageV1 from
 * the expression's non-zero terms, then emits it through a sink, the same code serving a size
 * counter and a writer. Reading first tries a fixed byte layout for purely linear version-1
 * messages, then falls back to the general field reader. It then checks every index against the
 * environment, under its read lock unless the caller holds it, and only then builds the
 * expression. Messages are refilled through clear_keeping_storage, so reused ones keep their list
 * storage.
 */
#include "serializer/expression_message.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace ov::ser {
namespace {

using core::Environment;
using core::Expression;
using core::HigherOrder;
using core::is_zero;
using wire::Reader;
using wire::WireType;

// Field numbers of both versions; 14 and 19 are version 1 only.
struct ExpressionField {
  // Field 4 holds the linear values in both versions. They pair with field 14's indices when a
  // version-1 message sets is_new, and with positions of active otherwise.
  enum : std::uint32_t {
    num_variables = 1,
    active = 2,
    offset = 3,
    linear = 4,  // `linear` in version 0, `linear_values` in version 1
    quad_size = 5,
    quad_neighborhood_indices = 6,
    quad_neighborhoods = 7,
    quad_neighborhoods_values = 8,
    quad_neighborhoods_len = 9,
    ho_size = 10,
    ho_values = 11,
    ho_indices = 12,
    ho_lens = 13,
    linear_indices = 14,
    is_new = 19,
  };
};

// ---- writing (version 1) ----

std::uint32_t saturate_u32(std::size_t n) {
  // Counts above 4294967295 are written as 4294967295 rather than wrapped.
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

template <typename Sink>
void emit_expression(Sink& out, const ExpressionMessageV1& m) {
  // num_variables, offset, the sizes and is_new are left out at their default values. The fields
  // go out in the order parse_linear_form expects. active is never written, since these messages
  // carry indices instead.
  if (m.num_variables != 0) out.varint_field(ExpressionField::num_variables, m.num_variables);
  if (!is_zero(m.offset)) out.double_field(ExpressionField::offset, m.offset);
  out.packed_f64(ExpressionField::linear, m.linear);
  if (m.quad_size != 0) out.varint_field(ExpressionField::quad_size, m.quad_size);
  out.packed_u32(ExpressionField::quad_neighborhood_indices, m.quad_neighborhood_indices);
  out.packed_u32(ExpressionField::quad_neighborhoods, m.quad_neighborhoods);
  out.packed_f64(ExpressionField::quad_neighborhoods_values, m.quad_neighborhoods_values);
  out.packed_u32(ExpressionField::quad_neighborhoods_len, m.quad_neighborhoods_len);
  if (m.ho_size != 0) out.varint_field(ExpressionField::ho_size, m.ho_size);
  out.packed_f64(ExpressionField::ho_values, m.ho_values);
  out.packed_u32(ExpressionField::ho_indices, m.ho_indices);
  out.packed_u32(ExpressionField::ho_lens, m.ho_lens);
  out.packed_u32(ExpressionField::linear_indices, m.linear_indices);
  if (m.is_new) out.varint_field(ExpressionField::is_new, 1);
}

// Every field back to its default, the lists keeping their storage.
void clear_keeping_storage(ExpressionMessageV1& m) {
  // The builder and both parsers start here, so any field they do not set reads as its default.
  m.num_variables = 0;
  m.active.clear();
  m.offset = 0.0;
  m.linear.clear();
  m.quad_size = 0;
  m.quad_neighborhood_indices.clear();
  m.quad_neighborhoods.clear();
  m.quad_neighborhoods_values.clear();
  m.quad_neighborhoods_len.clear();
  m.ho_size = 0;
  m.ho_values.clear();
  m.ho_indices.clear();
  m.ho_lens.clear();
  m.linear_indices.clear();
  m.is_new = false;
}

// ---- reading (both versions) ----

// Checks indices against the environment, remembering the last one found so
// that runs of one index cost one lookup.
class IndexCheck {
 public:
  // Every index lies below next_idx, so an environment holding next_idx
  // variables holds every index below it and needs no lookups.
  explicit IndexCheck(const Environment& env)
      : env_(env), dense_(env.num_variables() == env.next_idx()) {}
  // In the dense case a single comparison decides. Otherwise a repeat of the last index found
  // skips the lookup, so checking 5, 5, 5 costs one find.
  bool ok(std::uint32_t idx) {
    if (dense_) {
      if (idx < env_.next_idx()) return true;
      // bad_ keeps the refused index for error() to report.
      bad_ = idx;
      return false;
    }
    if (has_last_ && idx == last_) return true;
    if (!env_.find(idx)) {
      bad_ = idx;
      return false;
    }
    last_ = idx;
    has_last_ = true;
    return true;
  }
  CoreError error() const {
    return CoreError(ErrorKind::Decoding,
                     "variable index " + std::to_string(bad_) + " names no variable of the environment");
  }

 private:
  const Environment& env_;
  bool dense_;
  std::uint32_t last_ = 0;
  bool has_last_ = false;
  std::uint32_t bad_ = 0;
};

// The dense layout: position i of `active` and the values stands for index i.
std::size_t dense_count(const ExpressionMessage& f) {
  // Positions past the shorter of active and linear are ignored; for example, 5 flags and 3 values
  // give 3 positions.
  const std::size_t n = std::min(f.active.size(), f.linear.size());
  // Positions name 32-bit indices; no message this large is real.
  return std::min<std::size_t>(n, std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1);
}

// Only version 1 with is_new set pairs values with linear_indices; a version-1 message without it
// uses the dense layout like version 0.
bool sparse_layout(const ExpressionMessage& f, int version) { return version == 1 && f.is_new; }

// Validates every index the rebuild will store, before anything is built.
Status check_indices(const ExpressionMessage& f, int version, const Environment& env) {
  // Linear and quadratic values that are zero are not looked up, so a zero coefficient on an
  // unknown index is not refused.
  IndexCheck check(env);
  if (sparse_layout(f, version)) {
    const std::size_t n = std::min(f.linear.size(), f.linear_indices.size());
    for (std::size_t k = 0; k < n; ++k)
      if (!core::is_zero(f.linear[k]) && !check.ok(f.linear_indices[k])) return check.error();
  } else {
    const std::size_t n = dense_count(f);
    for (std::size_t i = 0; i < n; ++i)
      if (f.active[i] && !core::is_zero(f.linear[i]) && !check.ok(static_cast<std::uint32_t>(i)))
        return check.error();
  }
  // The quadratic lists are read only when quad_size is non-zero, both here and in the rebuild,
  // which relies on this check having covered them.
  if (f.quad_size != 0) {
    const std::size_t rows =
        std::min(f.quad_neighborhoods_len.size(), f.quad_neighborhood_indices.size());
    const std::size_t entries =
        std::min(f.quad_neighborhoods.size(), f.quad_neighborhoods_values.size());
    std::size_t p = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t len = f.quad_neighborhoods_len[r];
      // Written as len > entries - p so that p + len cannot overflow; p never passes entries. For
      // example, entries 5, p 3 and len 3 is refused.
      if (len > entries - p) {
        return CoreError(ErrorKind::Decoding,
                         "quadratic row " + std::to_string(r) + " runs past the end of its entries");
      }
      // A row's own index is looked up only once, and only if the row has a non-zero entry; a row
      // of zeros leaves it unchecked.
      bool row_checked = false;
      for (const std::size_t end = p + len; p < end; ++p) {
        if (core::is_zero(f.quad_neighborhoods_values[p])) continue;
        if (!row_checked && !check.ok(f.quad_neighborhood_indices[r])) return check.error();
        row_checked = true;
        if (!check.ok(f.quad_neighborhoods[p])) return check.error();
      }
    }
  }
  if (f.ho_size != 0) {
    // Terms past the shorter of ho_values and ho_lens are ignored. Each kept term's run of indices
    // is checked in order, so q ends at the total of their lengths.
    const std::size_t terms = std::min(f.ho_values.size(), f.ho_lens.size());
    std::size_t q = 0;
    for (std::size_t t = 0; t < terms; ++t) {
      const std::size_t len = f.ho_lens[t];
      // The product rules turn fewer factors into the constant, a linear or a
      // quadratic term: an expression holding such a term could not be built.
      if (len < 3) {
        return CoreError(ErrorKind::Decoding,
                         "higher-order term " + std::to_string(t) + " has fewer than three indices");
      }
      // Uses the same overflow-free comparison as the quadratic rows.
      if (len > f.ho_indices.size() - q) {
        return CoreError(ErrorKind::Decoding,
                         "higher-order term " + std::to_string(t) + " runs past the end of its indices");
      }
      for (const std::size_t end = q + len; q < end; ++q)
        if (!check.ok(f.ho_indices[q])) return check.error();
    }
  }
  return {};
}

// A varint of at most `max` bytes before `end`, or false.
bool short_varint(const std::uint8_t*& p, const std::uint8_t* end, int max, std::uint64_t& out) {
  // Reads seven bits per byte, lowest first, and a byte below 0x80 ends the number: 0x96 0x01
  // gives 22 + 1*128 = 150. p advances over every byte read even on failure, and callers answer a
  // failure by giving up the whole fast path.
  std::uint64_t value = 0;
  for (int i = 0; i < max && p < end; ++i) {
    const std::uint8_t byte = *p++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      out = value;
      return true;
    }
  }
  return false;
}

// The form this writer gives a linear expression, read without the general
// reader: [num_variables] [offset] linear_values linear_indices is_new=1,
// each once and in that order, as many values as indices, no other field.
// Fills `f` as parse_expression would and returns true; returns false for
// anything else (a wrong message included), which the general reader then
// reads from the start. Most expressions of a model (its constraints) come
// in this form, and the general reader's per-field dispatch is most of their
// cost.
bool parse_linear_form(wire::ByteView bytes, ExpressionMessage& f) {
  // The values are copied as they lie, which is their order only here.
  if constexpr (std::endian::native != std::endian::little) return false;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  std::uint64_t v = 0;
  std::uint32_t num_variables = 0;
  double offset = 0.0;
  // The keys of field 1 as a varint and field 3 as 64 bits are each compared as a single byte.
  // Both fields are optional, since the writer leaves out default values.
  if (p < end && *p == wire::make_key(ExpressionField::num_variables, WireType::Varint)) {
    ++p;
    // Nine bytes: a tenth has rules of its own, left to the general reader.
    if (!short_varint(p, end, 9, v)) return false;
    num_variables = static_cast<std::uint32_t>(v);
  }
  if (p < end && *p == wire::make_key(ExpressionField::offset, WireType::SixtyFourBit)) {
    ++p;
    if (end - p < 8) return false;
    // memcpy avoids an unaligned read; the eight bytes are taken as a little-endian double, which
    // the check above guarantees matches the host.
    std::memcpy(&offset, p, 8);
    p += 8;
  }
  if (p == end || *p++ != wire::make_key(ExpressionField::linear, WireType::LengthDelimited))
    return false;
  // The values' byte length must be a multiple of 8 and fit in what remains; for example, 24 bytes
  // give n = 3 values.
  if (!short_varint(p, end, 5, v) || v % 8 != 0 || v > static_cast<std::uint64_t>(end - p))
    return false;
  // Only the position is kept here; the values are copied after every later check passes.
  const std::uint8_t* const values = p;
  const std::size_t n = v / 8;
  p += v;
  const auto indices_key =
      wire::make_key(ExpressionField::linear_indices, WireType::LengthDelimited);
  if (p == end || *p++ != indices_key) return false;
  if (!short_varint(p, end, 5, v) || v > static_cast<std::uint64_t>(end - p)) return false;
  const std::uint8_t* const run_end = p + v;
  // f is overwritten from here on. If a later check fails, parse_expression clears it again before
  // the general reader runs.
  clear_keeping_storage(f);
  f.linear_indices.reserve(n);
  // Stops at n indices, so a run holding more than the values ends the loop and fails the check
  // below instead of growing the list.
  while (p < run_end && f.linear_indices.size() < n) {
    if (!short_varint(p, run_end, 5, v)) return false;
    f.linear_indices.push_back(static_cast<std::uint32_t>(v));
  }
  // Requires exactly n indices filling exactly the declared run; any extra or missing byte sends
  // the message to the general reader.
  if (p != run_end || f.linear_indices.size() != n) return false;
  // is_new = 1, its key taking two bytes.
  static_assert(wire::make_key(ExpressionField::is_new, WireType::Varint) == 0x98);
  constexpr std::uint8_t kIsNew[] = {0x98, 0x01, 0x01};
  // The message must end with exactly these three bytes. Anything after them, or an is_new of
  // another value, fails the fast path.
  if (end - p != 3 || std::memcmp(p, kIsNew, 3) != 0) return false;
  f.num_variables = num_variables;
  f.offset = offset;
  f.linear.resize(n);
  // Guarded because an empty vector's data() may be null, which memcpy must not receive even with
  // a zero length.
  if (n) std::memcpy(f.linear.data(), values, n * 8);
  f.is_new = true;
  return true;
}

// Parses `SerExpression` of the given version (0 or 1).
Status parse_expression(wire::ByteView bytes, int version, ExpressionMessage& f) {
  // Only version 1 has the fixed layout; version 0 always takes the general reader.
  if (version == 1 && parse_linear_form(bytes, f)) return {};
  clear_keeping_storage(f);
  Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerExpression", field); };
  const bool v1 = version == 1;
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case ExpressionField::num_variables:
        return in(r.read_uint32(wt, f.num_variables), "num_variables");
      case ExpressionField::active: return in(r.read_repeated_bool(wt, f.active), "active");
      case ExpressionField::offset: return in(r.read_double(wt, f.offset), "offset");
      case ExpressionField::linear:
        return in(r.read_repeated_double(wt, f.linear), v1 ? "linear_values" : "linear");
      case ExpressionField::quad_size: return in(r.read_uint32(wt, f.quad_size), "quad_size");
      case ExpressionField::quad_neighborhood_indices:
        return in(r.read_repeated_uint32(wt, f.quad_neighborhood_indices),
                  "quad_neighborhood_indices");
      case ExpressionField::quad_neighborhoods:
        return in(r.read_repeated_uint32(wt, f.quad_neighborhoods), "quad_neighborhoods");
      case ExpressionField::quad_neighborhoods_values:
        return in(r.read_repeated_double(wt, f.quad_neighborhoods_values),
                  "quad_neighborhoods_values");
      case ExpressionField::quad_neighborhoods_len:
        return in(r.read_repeated_uint32(wt, f.quad_neighborhoods_len), "quad_neighborhoods_len");
      case ExpressionField::ho_size: return in(r.read_uint32(wt, f.ho_size), "ho_size");
      case ExpressionField::ho_values:
        return in(r.read_repeated_double(wt, f.ho_values), "ho_values");
      case ExpressionField::ho_indices:
        return in(r.read_repeated_uint32(wt, f.ho_indices), "ho_indices");
      case ExpressionField::ho_lens: return in(r.read_repeated_uint32(wt, f.ho_lens), "ho_lens");
      case ExpressionField::linear_indices:
        // Fields 14 and 19 belong to version 1 only; in a version-0 message they fall through to
        // be skipped.
        if (v1) return in(r.read_repeated_uint32(wt, f.linear_indices), "linear_indices");
        break;
      case ExpressionField::is_new:
        if (v1) return in(r.read_bool(wt, f.is_new), "is_new");
        break;
      default: break;
    }
    return r.skip_field(field, wt);
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return {};
}

Result<Expression> rebuild_expression(const ExpressionMessage& f, int version,
                                      core::SharedEnvironment env, const Environment* locked) {
  // locked is the environment whose read lock the caller already holds. Otherwise the lock is
  // taken through env.read for the check alone.
  if (locked) {
    OV_TRY(check_indices(f, version, *locked));
  } else {
    OV_TRY(env.read([&](const Environment& e) { return check_indices(f, version, e); }));
  }
  // The expression is built only after every index has passed, so a refused message builds
  // nothing.
  Expression e(std::move(env), f.offset);

  if (sparse_layout(f, version)) {
    const std::size_t n = std::min(f.linear.size(), f.linear_indices.size());
    e.linear.reserve(n);
    for (std::size_t k = 0; k < n; ++k) e.linear.add(f.linear_indices[k], f.linear[k]);
  } else {
    const std::size_t n = dense_count(f);
    for (std::size_t i = 0; i < n; ++i)
      if (f.active[i]) e.linear.add(static_cast<std::uint32_t>(i), f.linear[i]);
  }

  if (f.quad_size != 0) {
    core::Quadratic& q = e.quadratic.emplace();
    const std::size_t rows =
        std::min(f.quad_neighborhoods_len.size(), f.quad_neighborhood_indices.size());
    // A row exists only through its entries: rows without any reserve nothing.
    q.reserve_rows(std::min(rows, std::min(f.quad_neighborhoods.size(),
                                           f.quad_neighborhoods_values.size())));
    std::size_t p = 0;  // lengths were checked with the indices
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint32_t a = f.quad_neighborhood_indices[r];
      for (const std::size_t end = p + f.quad_neighborhoods_len[r]; p < end; ++p) {
        const double v = f.quad_neighborhoods_values[p];
        // Zero entries are skipped, and repeated pairs add up through +=.
        if (!core::is_zero(v)) q.entry(a, f.quad_neighborhoods[p]) += v;
      }
    }
  }

  if (f.ho_size != 0) {
    const std::size_t terms = std::min(f.ho_values.size(), f.ho_lens.size());
    // The capacity is the announced ho_size capped by the number of terms actually carried.
    HigherOrder& h =
        e.higher_order.emplace(HigherOrder::with_capacity(std::min<std::size_t>(f.ho_size, terms)));
    std::size_t q = 0;
    for (std::size_t t = 0; t < terms; ++t) {
      // The span relies on check_indices having proved that each length is at least 3 and fits
      // within ho_indices.
      const std::span<const std::uint32_t> list(f.ho_indices.data() + q, f.ho_lens[t]);
      // Repeated index lists add their values into one term.
      h.entry(list) += f.ho_values[t];
      q += f.ho_lens[t];
    }
  }
  return e;
}

}  // namespace

// Fills a fresh message with twin_free unset, so num_variables comes from
// num_vars_counting_deleted.
ExpressionMessageV1 build_expression_message_v1(const core::Expression& e) {
  ExpressionMessageV1 m;
  build_expression_message_v1(e, m);
  return m;
}

void build_expression_message_v1(const core::Expression& e, ExpressionMessageV1& m,
                                 const core::SharedEnvironment* twin_free) {
  // Starting from a cleared message lets a caller reuse one message for many expressions.
  clear_keeping_storage(m);
  m.is_new = true;
  m.offset = e.offset;

  const auto linear = e.linear.entries();
  m.linear_indices.reserve(linear.size());
  m.linear.reserve(linear.size());
  for (const core::OneVarTerm& t : linear) {
    // Zero biases are dropped, so values and indices stay paired one to one.
    if (is_zero(t.bias)) continue;
    m.linear_indices.push_back(t.idx);
    m.linear.push_back(t.bias);
  }

  if (e.quadratic) {
    for (const core::TwoVarTerm& row : e.quadratic->rows()) {
      std::uint32_t written = 0;
      for (const core::OneVarTerm& t : row.neighborhood.entries()) {
        if (is_zero(t.bias)) continue;
        m.quad_neighborhoods.push_back(t.idx);
        m.quad_neighborhoods_values.push_back(t.bias);
        ++written;
      }
      // A row whose entries are all zero is dropped along with its index and length, so quad_size
      // counts only rows written. For example, rows with 2, 0 and 1 non-zero entries give
      // quad_size 2 and lengths [2, 1].
      if (written == 0) continue;
      m.quad_neighborhood_indices.push_back(row.idx);
      m.quad_neighborhoods_len.push_back(written);
    }
    m.quad_size = saturate_u32(m.quad_neighborhood_indices.size());
  }

  if (e.higher_order) {
    m.ho_values.reserve(e.higher_order->size());
    m.ho_lens.reserve(e.higher_order->size());
    for (const auto& [list, c] : *e.higher_order) {
      if (is_zero(c)) continue;
      m.ho_values.push_back(c);
      // Each term stores its length, then appends its indices to one flat list that ho_lens splits
      // again on reading.
      m.ho_lens.push_back(list.size());
      m.ho_indices.insert(m.ho_indices.end(), list.begin(), list.end());
    }
    m.ho_size = saturate_u32(m.ho_values.size());
  }

  // Writing cannot fail, and readers ignore the count: a variable deleted
  // while this expression still names it counts as one.
  const bool counted_by_terms = twin_free && e.envidx.same_as(*twin_free) && !e.quadratic &&
                                !e.higher_order;
  // The count is the number of linear terms written only when twin_free names the expression's own
  // environment and the expression has no quadratic or higher-order part. Otherwise it comes from
  // num_vars_counting_deleted.
  m.num_variables = saturate_u32(counted_by_terms ? m.linear_indices.size()
                                                  : e.num_vars_counting_deleted());
}

template <typename Sink>
void emit_expression_message_v1(Sink& out, const ExpressionMessageV1& m) {
  emit_expression(out, m);
}
// Explicit instantiations for the two sinks, so code outside this file can emit the message
// through either one.
template void emit_expression_message_v1(wire::SizeCounter&, const ExpressionMessageV1&);
template void emit_expression_message_v1(wire::Writer&, const ExpressionMessageV1&);

wire::Bytes write_expression_message_v1(const ExpressionMessageV1& m) {
  // The generic lambda lets wire::encode run emit_expression with whichever sink it passes.
  return wire::encode([&](auto& out) { emit_expression(out, m); });
}

wire::Bytes encode_expression_v1(const core::Expression& e,
                                 const core::SharedEnvironment* twin_free) {
  ExpressionMessageV1 m;
  build_expression_message_v1(e, m, twin_free);
  return write_expression_message_v1(m);
}

Result<core::Expression> decode_expression_v1(wire::ByteView bytes, core::SharedEnvironment env) {
  // A one-off scratch; callers decoding many expressions can pass their own to keep its storage
  // across calls.
  ExpressionMessage scratch;
  return decode_expression_v1(bytes, std::move(env), scratch);
}

Result<core::Expression> decode_expression_v0(wire::ByteView bytes, core::SharedEnvironment env) {
  ExpressionMessage scratch;
  return decode_expression_v0(bytes, std::move(env), scratch);
}

Result<core::Expression> decode_expression_v1(wire::ByteView bytes, core::SharedEnvironment env,
                                              ExpressionMessage& scratch,
                                              const Environment* locked) {
  // Parsing clears and fills scratch, and the rebuild then reads it, so one scratch can serve call
  // after call.
  OV_TRY(parse_expression(bytes, 1, scratch));
  return rebuild_expression(scratch, 1, std::move(env), locked);
}

Result<core::Expression> decode_expression_v0(wire::ByteView bytes, core::SharedEnvironment env,
                                              ExpressionMessage& scratch,
                                              const Environment* locked) {
  // The same two steps, with the version-0 field table and the dense layout.
  OV_TRY(parse_expression(bytes, 0, scratch));
  return rebuild_expression(scratch, 0, std::move(env), locked);
}

}  // namespace ov::ser
