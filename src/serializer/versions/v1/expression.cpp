/*
 * Converts an expression to and from the version-1 expression message. Building copies only
 * non-zero coefficients. Linear terms become parallel index and value lists. Each quadratic row
 * with a non-zero neighbour adds a row index, a neighbour count, and neighbour indices and values
 * to flat lists. Each higher-order term adds its coefficient, its variable count and its indices
 * to three more lists. Writing sums the size of every present field, then emits the fields into a
 * writer allocated once. Decoding goes through the shared expression parser and rebuilder with
 * version 1.
 */
#include "serializer/versions/v1/expression.hpp"

#include <algorithm>
#include <limits>

#include "serializer/expression_reader.hpp"

namespace ov::ser {
namespace {

using core::is_zero;
using wire::packed_size;
using wire::packed_u32_body;

std::size_t u32s(std::uint32_t field, const std::vector<std::uint32_t>& v) {
  return packed_size(field, v.size(), packed_u32_body(v));
}
std::size_t doubles(std::uint32_t field, const std::vector<double>& v) {
  return packed_size(field, v.size(), 8 * v.size());
}
// Size of a varint field with a one-byte key, counted as zero when the value is zero, as the
// writer then omits it.
std::size_t u32_field(std::uint32_t v) { return v == 0 ? 0 : 1 + wire::varint_size(v); }

// Counts above the 32-bit maximum clamp to it instead of wrapping; e.g. 2^32 + 5 gives 4294967295.
std::uint32_t saturate_u32(std::size_t n) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

ExpressionMessageV1 build_expression_message_v1(const core::Expression& e) {
  ExpressionMessageV1 m;
  // Always set, so every written message carries field 19 with value 1.
  m.is_new = true;
  m.num_variables = saturate_u32(e.num_vars());
  m.offset = e.offset;

  const auto linear = e.linear.entries();
  m.linear_indices.reserve(linear.size());
  m.linear.reserve(linear.size());
  for (const core::OneVarTerm& t : linear) {
    if (is_zero(t.bias)) continue;
    m.linear_indices.push_back(t.idx);
    m.linear.push_back(t.bias);
  }

  if (e.quadratic) {
    for (const core::TwoVarTerm& row : e.quadratic->rows()) {
      // Neighbours are appended before the row is known to be kept. A row whose biases are all
      // zero appends none, and its index and length are pushed only afterwards, which keeps the
      // four quadratic lists aligned. E.g. row 3 with neighbours 5:2.0, 7:0.0, 9:-1.0 adds 5, 9
      // and 2.0, -1.0, then index 3 and length 2.
      std::uint32_t written = 0;
      for (const core::OneVarTerm& t : row.neighborhood.entries()) {
        if (is_zero(t.bias)) continue;
        m.quad_neighborhoods.push_back(t.idx);
        m.quad_neighborhoods_values.push_back(t.bias);
        ++written;
      }
      if (written == 0) continue;
      m.quad_neighborhood_indices.push_back(row.idx);
      m.quad_neighborhoods_len.push_back(written);
    }
    // Counts the kept rows, not the rows of the source.
    m.quad_size = saturate_u32(m.quad_neighborhood_indices.size());
  }

  if (e.higher_order) {
    m.ho_values.reserve(e.higher_order->size());
    m.ho_lens.reserve(e.higher_order->size());
    for (const auto& [list, c] : *e.higher_order) {
      if (is_zero(c)) continue;
      m.ho_values.push_back(c);
      m.ho_lens.push_back(list.size());
      // Every term's indices go into one flat list; the reader splits it using the lengths in
      // ho_lens.
      m.ho_indices.insert(m.ho_indices.end(), list.begin(), list.end());
    }
    m.ho_size = saturate_u32(m.ho_values.size());
  }
  return m;
}

wire::Bytes write_expression_message_v1(const ExpressionMessageV1& m) {
  const bool offset = !is_zero(m.offset);
  // The offset costs a one-byte key plus eight bytes, and is_new costs 3: a two-byte key for field
  // 19 plus the one-byte varint 1. These terms must match the conditional writes below.
  std::size_t size = u32_field(m.num_variables) + (offset ? 9 : 0) + doubles(4, m.linear);
  size += u32_field(m.quad_size) + u32s(6, m.quad_neighborhood_indices) +
          u32s(7, m.quad_neighborhoods) + doubles(8, m.quad_neighborhoods_values) +
          u32s(9, m.quad_neighborhoods_len);
  size += u32_field(m.ho_size) + doubles(11, m.ho_values) + u32s(12, m.ho_indices) +
          u32s(13, m.ho_lens);
  size += u32s(14, m.linear_indices) + (m.is_new ? 3 : 0);

  wire::Writer w(size);
  if (m.num_variables != 0) w.varint_field(1, m.num_variables);
  if (offset) w.double_field(3, m.offset);
  w.packed_f64(4, m.linear);
  // quad_size and ho_size are omitted at zero, like num_variables.
  if (m.quad_size != 0) w.varint_field(5, m.quad_size);
  w.packed_u32(6, m.quad_neighborhood_indices);
  w.packed_u32(7, m.quad_neighborhoods);
  w.packed_f64(8, m.quad_neighborhoods_values);
  w.packed_u32(9, m.quad_neighborhoods_len);
  if (m.ho_size != 0) w.varint_field(10, m.ho_size);
  w.packed_f64(11, m.ho_values);
  w.packed_u32(12, m.ho_indices);
  w.packed_u32(13, m.ho_lens);
  w.packed_u32(14, m.linear_indices);
  if (m.is_new) w.varint_field(19, 1);
  return std::move(w).finish();
}

wire::Bytes encode_expression_v1(const core::Expression& e) {
  return write_expression_message_v1(build_expression_message_v1(e));
}

Result<core::Expression> decode_expression_v1(wire::ByteView bytes, core::SharedEnvironment env) {
  OV_ASSIGN(detail::ExpressionFields fields, detail::parse_expression(bytes, 1));
  return detail::rebuild_expression(fields, 1, std::move(env));
}

}  // namespace ov::ser
