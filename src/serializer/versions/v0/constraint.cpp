/*
 * Reads a version-0 constraint collection. One pass collects four parallel lists: field 1 holds
 * left-hand sides as bytes, 2 right-hand sides, 3 comparators and 4 names. Then each index up to
 * the shortest list is passed, with `env`, to detail::add_decoded_constraint. The first entry that
 * fails ends the decode with its error.
 */
#include "serializer/versions/v0/constraint.hpp"

#include <algorithm>
#include <vector>

#include "serializer/constraint_reader.hpp"

namespace ov::ser {

Result<core::ConstraintCollection> decode_constraint_collection_v0(wire::ByteView bytes,
                                                                   core::SharedEnvironment env) {
  std::vector<wire::ByteView> lhsides;
  std::vector<double> rhsides;
  std::vector<std::uint32_t> comparators;
  std::vector<std::string_view> names;
  wire::Reader r(bytes);
  auto in = [&](bool ok, const char* field) {
    return ok || r.context("SerConstraintCollection", field);
  };
  const bool ok = r.read_all([&](std::uint32_t field, wire::WireType wt) -> bool {
    switch (field) {
      case 1: return in(r.read_repeated_bytes(wt, lhsides), "lhsides");
      case 2: return in(r.read_repeated_double(wt, rhsides), "rhsides");
      case 3: return in(r.read_repeated_uint32(wt, comparators), "comparators");
      case 4: return in(r.read_repeated_string(wt, names), "names");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());

  core::ConstraintCollection cc;
  // Three left-hand sides with two right-hand sides give two constraints.
  const std::size_t n =
      std::min({lhsides.size(), rhsides.size(), comparators.size(), names.size()});
  cc.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    OV_TRY(
        detail::add_decoded_constraint(cc, env, lhsides[i], rhsides[i], comparators[i], names[i]));
  }
  return cc;
}

}  // namespace ov::ser
