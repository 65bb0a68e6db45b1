/*
 * Turns an environment into the version-1 environment message and back. Building walks the
 * variables twice: first it counts them per kind to reserve every list once, then it appends each
 * variable's index and name to its kind's lists, with bounds for integer and real variables and
 * inversion data for binaries. Writing sums each field's size, then emits the fields in the same
 * order into a writer of that size. Inverted binaries are written only as a binary's counterpart.
 * Decoding hands the bytes to the shared environment parser and rebuilder with version 1.
 */
#include "serializer/versions/v1/environment.hpp"

#include "serializer/environment_reader.hpp"

namespace ov::ser {
namespace {

using core::Bound;
using core::Vtype;
using wire::packed_size;
using wire::packed_u32_body;
using wire::strings_size;

// Appends one presence flag per variable but a value only when the side is bounded, so the value
// list can be shorter than the flag list and is matched by walking the flags. E.g. lower bounds 0,
// none, -3 give flags [1, 0, 1] and values [0, -3].
void push_side(const Bound& b, std::vector<std::uint8_t>& has, std::vector<double>& values) {
  has.push_back(b.is_value() ? 1 : 0);
  if (b.is_value()) values.push_back(b.value);
}

// These size helpers mirror the writer's packed_u32, packed_flags and packed_f64: a flag takes one
// byte and a double eight.
std::size_t u32s(std::uint32_t field, const std::vector<std::uint32_t>& v) {
  return packed_size(field, v.size(), packed_u32_body(v));
}
std::size_t flags(std::uint32_t field, const std::vector<std::uint8_t>& v) {
  return packed_size(field, v.size(), v.size());
}
std::size_t doubles(std::uint32_t field, const std::vector<double>& v) {
  return packed_size(field, v.size(), 8 * v.size());
}

}  // namespace

EnvironmentMessageV1 build_environment_message_v1(const core::Environment& env) {
  EnvironmentMessageV1 m;
  m.varcount = static_cast<std::uint32_t>(env.num_variables());
  m.next_idx = env.next_idx();
  // Count first so that every list is allocated once.
  std::size_t count[core::kVtypeCount] = {};
  // The count array is indexed by the kind's numeric value, which must stay below kVtypeCount.
  for (const auto& [index, var] : env.variables()) ++count[static_cast<int>(var.vtype)];
  const std::size_t binaries = count[static_cast<int>(Vtype::Binary)];
  const std::size_t integers = count[static_cast<int>(Vtype::Integer)];
  const std::size_t reals = count[static_cast<int>(Vtype::Real)];
  m.binary.reserve(binaries);
  m.binary_names.reserve(binaries);
  m.binary_is_inverted.reserve(binaries);
  // Sized by the number of inverted-binary variables, though its entries come from binaries that
  // have a counterpart.
  m.inverted_binary.reserve(count[static_cast<int>(Vtype::InvertedBinary)]);
  m.spin.reserve(count[static_cast<int>(Vtype::Spin)]);
  m.spin_names.reserve(count[static_cast<int>(Vtype::Spin)]);
  for (auto* v : {&m.integer_bounds_has_lower, &m.integer_bounds_has_upper}) v->reserve(integers);
  for (auto* v : {&m.real_bounds_has_lower, &m.real_bounds_has_upper}) v->reserve(reals);
  m.integer.reserve(integers);
  m.integer_names.reserve(integers);
  m.real.reserve(reals);
  m.real_names.reserve(reals);
  // Within each kind, variables keep the order in which env.variables() yields them.
  for (const auto& [index, var] : env.variables()) {
    switch (var.vtype) {
      case Vtype::Binary:
        m.binary.push_back(index);
        m.binary_names.push_back(var.name);
        // binary_is_inverted has one flag per binary, while inverted_binary gets an entry only for
        // binaries with a counterpart, so the two line up only by walking the flags in order.
        m.binary_is_inverted.push_back(var.counterpart ? 1 : 0);
        if (var.counterpart) m.inverted_binary.push_back(*var.counterpart);
        break;
      case Vtype::InvertedBinary: break;  // travels with its Binary variable
      case Vtype::Spin:
        m.spin.push_back(index);
        m.spin_names.push_back(var.name);
        break;
      case Vtype::Integer:
        m.integer.push_back(index);
        m.integer_names.push_back(var.name);
        push_side(var.bounds.lower, m.integer_bounds_has_lower, m.integer_bounds_lower);
        push_side(var.bounds.upper, m.integer_bounds_has_upper, m.integer_bounds_upper);
        break;
      case Vtype::Real:
        m.real.push_back(index);
        m.real_names.push_back(var.name);
        push_side(var.bounds.lower, m.real_bounds_has_lower, m.real_bounds_lower);
        push_side(var.bounds.upper, m.real_bounds_has_upper, m.real_bounds_upper);
        break;
    }
  }
  return m;
}

wire::Bytes write_environment_message_v1(const EnvironmentMessageV1& m) {
  std::size_t size = 0;
  // Each term is computed under the same condition as its write below, and the writer is created
  // with this total, so a size term and its write must change together. Field 2's key is counted
  // as one byte, while field 24's key is sized with key_size.
  if (m.varcount != 0) size += 1 + wire::varint_size(m.varcount);
  size += u32s(3, m.binary) + u32s(4, m.spin) + u32s(5, m.integer) + u32s(6, m.real);
  size += strings_size(7, m.binary_names) + strings_size(8, m.spin_names) +
          strings_size(9, m.integer_names) + strings_size(10, m.real_names);
  size += flags(11, m.integer_bounds_has_lower) + flags(12, m.integer_bounds_has_upper) +
          doubles(13, m.integer_bounds_lower) + doubles(14, m.integer_bounds_upper);
  size += flags(15, m.real_bounds_has_lower) + flags(16, m.real_bounds_has_upper) +
          doubles(17, m.real_bounds_lower) + doubles(18, m.real_bounds_upper);
  size += u32s(21, m.inverted_binary) + flags(23, m.binary_is_inverted);
  if (m.next_idx) size += wire::key_size(24) + wire::varint_size(*m.next_idx);

  wire::Writer w(size);
  // varcount is left out at zero, while next_idx is written whenever present, even when it is
  // zero.
  if (m.varcount != 0) w.varint_field(2, m.varcount);
  w.packed_u32(3, m.binary);
  w.packed_u32(4, m.spin);
  w.packed_u32(5, m.integer);
  w.packed_u32(6, m.real);
  w.strings(7, m.binary_names);
  w.strings(8, m.spin_names);
  w.strings(9, m.integer_names);
  w.strings(10, m.real_names);
  w.packed_flags(11, m.integer_bounds_has_lower);
  w.packed_flags(12, m.integer_bounds_has_upper);
  w.packed_f64(13, m.integer_bounds_lower);
  w.packed_f64(14, m.integer_bounds_upper);
  w.packed_flags(15, m.real_bounds_has_lower);
  w.packed_flags(16, m.real_bounds_has_upper);
  w.packed_f64(17, m.real_bounds_lower);
  w.packed_f64(18, m.real_bounds_upper);
  w.packed_u32(21, m.inverted_binary);
  w.packed_flags(23, m.binary_is_inverted);
  if (m.next_idx) w.varint_field(24, *m.next_idx);
  return std::move(w).finish();
}

// encode_environment_v1 does not run this check itself; it reports the first inverted binary that
// lacks a counterpart.
Status check_environment_encodable(const core::Environment& env) {
  for (const auto& [index, var] : env.variables()) {
    if (var.vtype == Vtype::InvertedBinary && !var.counterpart) {
      return CoreError(ErrorKind::InvalidInversion,
                       "inverted binary variable '" + var.name +
                           "' has no binary counterpart and cannot be encoded");
    }
  }
  return {};
}

wire::Bytes encode_environment_v1(const core::Environment& env) {
  return write_environment_message_v1(build_environment_message_v1(env));
}

// A parse failure returns before any rebuilding.
Result<core::Environment> decode_environment_v1(wire::ByteView bytes) {
  OV_ASSIGN(detail::EnvironmentFields fields, detail::parse_environment(bytes, 1));
  return detail::rebuild_environment(fields, 1);
}

}  // namespace ov::ser
