#include "serializer/constraint_collection_message.hpp"

#include <algorithm>
#include <string>

#include "serializer/envelope.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/serializer.hpp"

namespace ov::ser {
namespace {

using wire::Reader;
using wire::WireType;

// `SerConstraintCollection`: version 1 has `elements` only, version 0 the four
// lists.
struct CollectionField {
  enum : std::uint32_t { elements = 1, lhsides = 1, rhsides = 2, comparators = 3, names = 4 };
};
// `SerConstraint`.
struct ConstraintField {
  enum : std::uint32_t { lhs = 1, rhs = 2, cmp = 3, name = 4 };
};

// One `elements` entry, its left-hand side (never empty: a nested payload
// starts with its marker) written in place.
template <typename Sink>
void emit_element(Sink& out, const ExpressionMessageV1& lhs, const core::Constraint& c,
                  std::string_view name) {
  out.delimited(CollectionField::elements, [&](auto& o) {
    nested_field_with(o, ConstraintField::lhs,
                      [&](auto& e) { emit_expression_message_v1(e, lhs); });
    if (!core::is_zero(c.rhs)) o.double_field(ConstraintField::rhs, c.rhs);
    if (const std::uint32_t cmp = comparator_wire_number(c.comparator); cmp != 0)
      o.varint_field(ConstraintField::cmp, cmp);
    if (!name.empty()) o.string_field(ConstraintField::name, name);
  });
}

// Decodes the left-hand side (nested payload), maps the comparator number,
// builds the constraint ("<NN>" means no name) and stores it in `cc`, a
// repeated name taking the earlier one's place. `locked` is env's environment
// under the read lock the caller holds.
Status add_decoded_constraint(core::ConstraintCollection& cc, const core::SharedEnvironment& env,
                              const core::Environment& locked, ExpressionMessage& scratch,
                              wire::ByteView lhs, double rhs, std::uint32_t cmp,
                              std::string_view name) {
  OV_ASSIGN(core::Expression expr, decode_nested_expression(lhs, env, scratch, &locked));
  static constexpr core::Comparator kByWire[] = {core::Comparator::Le, core::Comparator::Eq,
                                                 core::Comparator::Ge};
  if (cmp > 2) {
    return CoreError(ErrorKind::Decoding, "undefined comparator '" + std::to_string(cmp) + "'");
  }
  std::optional<std::string> given;
  if (name != "<NN>") given.emplace(name);
  OV_ASSIGN(core::Constraint c,
            core::Constraint::new_(std::move(expr), rhs, kByWire[cmp], std::move(given)));
  // One lookup: the constraint stays in `c` when its name is taken.
  auto [it, added] = cc.data.try_emplace(c.name, std::move(c));
  if (!added) it.value() = std::move(c);
  return {};
}

struct Element {
  wire::ByteView lhs;
  double rhs = 0.0;
  std::uint32_t cmp = 0;
  std::string_view name;
};

// Reads every element of a version-1 message from where `r` stands, handing
// each to `on_element`; false on a wire error (kept in `r`) or when
// `on_element` says stop, `r` then standing after that element.
template <typename OnElement>
bool read_elements(Reader& r, OnElement&& on_element) {
  return r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    if (field != CollectionField::elements) return r.skip_field(field, wt);
    Element e;
    auto in = [&](bool ok, const char* name) { return ok || r.context("SerConstraint", name); };
    const bool ok = r.read_message(wt, [&](std::uint32_t f, WireType ft) -> bool {
      switch (f) {
        case ConstraintField::lhs: return in(r.read_bytes(ft, e.lhs), "lhs");
        case ConstraintField::rhs: return in(r.read_double(ft, e.rhs), "rhs");
        case ConstraintField::cmp: return in(r.read_uint32(ft, e.cmp), "cmp");
        case ConstraintField::name: return in(r.read_string(ft, e.name), "name");
        default: return r.skip_field(f, ft);
      }
    });
    if (!ok) return r.context("SerConstraintCollection", "elements");
    return on_element(e);
  });
}

// Room for the constraints of a version-1 message: its elements of three
// bytes at least, the size of a name field of one letter, since an element
// without a name is refused. Each takes five bytes with its key and length,
// so the room never exceeds what a message of this size that decodes would
// fill. Only keys and lengths are read; a wire error ends the count and is
// left for the reading pass to report.
std::size_t constraint_room(wire::ByteView bytes) {
  std::size_t room = 0;
  Reader r(bytes);
  r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    wire::ByteView element;
    if (field != CollectionField::elements || wt != WireType::LengthDelimited)
      return r.skip_field(field, wt);
    if (!r.read_bytes(wt, element)) return false;
    room += element.size() >= 3;
    return true;
  });
  return room;
}

// Appends every element, each to the buffer `target()` returns at its turn.
// One expression message and the lengths' storage serve every constraint:
// nothing is allocated per constraint, and each left-hand side is built once.
template <typename Target>
void write_elements(const core::ConstraintCollection& cc, const core::SharedEnvironment* twin_free,
                    Target&& target) {
  std::vector<std::size_t> lengths;
  ExpressionMessageV1 lhs;
  // Each constraint under its key: a stored name that differs from its key
  // (left by an assignment) would let a reader merge two constraints.
  for (const auto& entry : cc) {
    const auto& key = entry.first;
    const core::Constraint& c = entry.second;
    build_expression_message_v1(c.lhs, lhs, twin_free);
    wire::encode_append(target(), lengths, [&](auto& sink) { emit_element(sink, lhs, c, key); });
  }
}

}  // namespace

std::uint32_t comparator_wire_number(core::Comparator c) {
  switch (c) {
    case core::Comparator::Le: return 0;
    case core::Comparator::Eq: return 1;
    case core::Comparator::Ge: return 2;
  }
  return 0;
}

wire::Bytes encode_constraint_collection_v1(const core::ConstraintCollection& cc,
                                            const core::SharedEnvironment* twin_free) {
  wire::Bytes out;
  write_elements(cc, twin_free, [&]() -> wire::Bytes& { return out; });
  return out;
}

std::vector<wire::Bytes> encode_constraint_collection_pieces_v1(
    const core::ConstraintCollection& cc, const core::SharedEnvironment* twin_free) {
  // A new piece once less than a sixteenth of the current one is left: an
  // element larger than that grows its piece, copying it once.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<wire::Bytes> pieces;
  write_elements(cc, twin_free, [&]() -> wire::Bytes& {
    if (pieces.empty() || pieces.back().capacity() - pieces.back().size() < kPiece / 16) {
      pieces.emplace_back().reserve(kPiece);
    }
    return pieces.back();
  });
  return pieces;
}

Result<core::ConstraintCollection> decode_constraint_collection_v1(wire::ByteView bytes,
                                                                   core::SharedEnvironment env) {
  // One pass reads and builds; growing instead of making room first moved
  // every constraint repeatedly.
  core::ConstraintCollection cc;
  cc.reserve(constraint_room(bytes));
  Status built;
  ExpressionMessage scratch;
  Reader r(bytes);
  bool read = false;
  // One read lock for every left-hand side's index check.
  env.read([&](const core::Environment& locked) {
    read = read_elements(r, [&](const Element& e) {
      built = add_decoded_constraint(cc, env, locked, scratch, e.lhs, e.rhs, e.cmp, e.name);
      return built.ok();
    });
  });
  if (!built.ok()) {
    // A wire error anywhere in the message comes before the element's own
    // error: the rest is read through, building nothing.
    if (!read_elements(r, [](const Element&) { return true; }))
      return CoreError::from_decode(r.take_error());
    return built.error();
  }
  if (!read) return CoreError::from_decode(r.take_error());
  return cc;
}

Result<core::ConstraintCollection> decode_constraint_collection_v0(wire::ByteView bytes,
                                                                   core::SharedEnvironment env) {
  std::vector<wire::ByteView> lhsides;
  std::vector<double> rhsides;
  std::vector<std::uint32_t> comparators;
  std::vector<std::string_view> names;
  Reader r(bytes);
  auto in = [&](bool ok, const char* field) {
    return ok || r.context("SerConstraintCollection", field);
  };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case CollectionField::lhsides: return in(r.read_repeated_bytes(wt, lhsides), "lhsides");
      case CollectionField::rhsides: return in(r.read_repeated_double(wt, rhsides), "rhsides");
      case CollectionField::comparators:
        return in(r.read_repeated_uint32(wt, comparators), "comparators");
      case CollectionField::names: return in(r.read_repeated_string(wt, names), "names");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());

  core::ConstraintCollection cc;
  const std::size_t n =
      std::min({lhsides.size(), rhsides.size(), comparators.size(), names.size()});
  ExpressionMessage scratch;
  OV_TRY(env.read([&](const core::Environment& locked) -> Status {
    for (std::size_t i = 0; i < n; ++i) {
      OV_TRY(add_decoded_constraint(cc, env, locked, scratch, lhsides[i], rhsides[i],
                                    comparators[i], names[i]));
    }
    return {};
  }));
  return cc;
}

}  // namespace ov::ser
