/*
 * Converts a constraint collection to and from its version-1 wire message. Building turns each
 * constraint into a record whose left-hand side is an already encoded, version-wrapped expression.
 * Writing sizes every element first, then emits all of them into a writer allocated once. Decoding
 * reads every element as views into the input before turning them into constraints bound to the
 * given environment. Fields holding their default (empty left-hand side, zero right-hand side,
 * comparator 0, empty name) are left out on write and come back as the decoded element's defaults.
 */
#include "serializer/versions/v1/constraint.hpp"

#include "serializer/constraint_reader.hpp"
#include "serializer/envelope.hpp"
#include "serializer/versions/v1/expression.hpp"

namespace ov::ser {
namespace {

// Must count exactly the fields the writer emits, under the same conditions, because each element
// header carries this length and the writer is sized from the sum. The right-hand side costs 9
// bytes, a one-byte key plus an 8-byte double; e.g. a 10-byte left-hand side with rhs 2.5,
// comparator 0 and no name gives delimited_size(1, 10) + 9.
std::size_t element_body(const ConstraintMessageV1& m) {
  std::size_t n = m.lhs.empty() ? 0 : wire::delimited_size(1, m.lhs.size());
  if (!core::is_zero(m.rhs)) n += 9;
  if (m.cmp != 0) n += 1 + wire::varint_size(m.cmp);
  if (!m.name.empty()) n += wire::delimited_size(4, m.name.size());
  return n;
}

// One decoded element; lhs and name are views into the decoded bytes and are used up before the
// decode returns.
struct Element {
  wire::ByteView lhs;
  double rhs = 0.0;
  std::uint32_t cmp = 0;
  std::string_view name;
};

}  // namespace

std::uint32_t comparator_wire_number(core::Comparator c) {
  switch (c) {
    case core::Comparator::Le: return 0;
    case core::Comparator::Eq: return 1;
    case core::Comparator::Ge: return 2;
  }
  // Reached only for a value outside the three enumerators, which then goes out as Le's number.
  return 0;
}

std::vector<ConstraintMessageV1> build_constraint_messages_v1(
    const core::ConstraintCollection& cc) {
  std::vector<ConstraintMessageV1> out;
  out.reserve(cc.size());
  // The name is a view borrowed from the collection, so the collection must outlive the returned
  // records.
  for (const auto& [name, c] : cc) {
    out.push_back({wrap_nested_versioned(encode_expression_v1(c.lhs)), c.rhs,
                   comparator_wire_number(c.comparator), c.name});
  }
  return out;
}

wire::Bytes write_constraint_collection_v1(const std::vector<ConstraintMessageV1>& elements) {
  std::size_t size = 0;
  for (const auto& m : elements) size += wire::delimited_size(1, element_body(m));
  wire::Writer w(size);
  for (const auto& m : elements) {
    w.delimited_header(1, element_body(m));
    if (!m.lhs.empty()) w.bytes_field(1, m.lhs);
    if (!core::is_zero(m.rhs)) w.double_field(2, m.rhs);
    if (m.cmp != 0) w.varint_field(3, m.cmp);
    if (!m.name.empty()) w.string_field(4, m.name);
  }
  return std::move(w).finish();
}

wire::Bytes encode_constraint_collection_v1(const core::ConstraintCollection& cc) {
  return write_constraint_collection_v1(build_constraint_messages_v1(cc));
}

Result<core::ConstraintCollection> decode_constraint_collection_v1(wire::ByteView bytes,
                                                                   core::SharedEnvironment env) {
  std::vector<Element> elements;
  wire::Reader r(bytes);
  auto read_element = [&](wire::WireType wt) {
    Element e;
    // On a failed read, tags the reader's error with the message and field name.
    auto in = [&](bool ok, const char* field) { return ok || r.context("SerConstraint", field); };
    if (!r.read_message(wt, [&](std::uint32_t field, wire::WireType ft) -> bool {
          switch (field) {
            case 1: return in(r.read_bytes(ft, e.lhs), "lhs");
            case 2: return in(r.read_double(ft, e.rhs), "rhs");
            case 3: return in(r.read_uint32(ft, e.cmp), "cmp");
            case 4: return in(r.read_string(ft, e.name), "name");
            default: return r.skip_field(field, ft);
          }
        })) {
      return false;
    }
    // An element is kept only once its whole message has been read.
    elements.push_back(e);
    return true;
  };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    // Only field 1 carries elements; any other field is skipped.
    if (field == 1) return read_element(wt) || r.context("SerConstraintCollection", "elements");
    return r.skip_field(field, wt);
  });
  if (!ok) return CoreError::from_decode(r.take_error());

  core::ConstraintCollection cc;
  cc.reserve(elements.size());
  // Constraints are added only after the whole message has parsed, so a malformed message adds
  // none; the first constraint that fails to add ends the decode with its error.
  for (const Element& e : elements) {
    OV_TRY(detail::add_decoded_constraint(cc, env, e.lhs, e.rhs, e.cmp, e.name));
  }
  return cc;
}

}  // namespace ov::ser
