/*
 * Decodes one constraint entry of a collection message and stores it: the nested left-hand side is
 * read against `env`, wire comparator numbers 0, 1 and 2 become Le, Eq and Ge, "<NN>" means no
 * name, and a repeated name replaces the earlier constraint.
 */
#include "serializer/constraint_reader.hpp"

#include <string>

#include "serializer/serializer.hpp"

namespace ov::ser::detail {

Status add_decoded_constraint(core::ConstraintCollection& cc, const core::SharedEnvironment& env,
                              wire::ByteView lhs, double rhs, std::uint32_t cmp,
                              std::string_view name) {
  OV_ASSIGN(core::Expression expr, decode_nested_expression(lhs, env));
  static constexpr core::Comparator kByWire[] = {core::Comparator::Le, core::Comparator::Eq,
                                                 core::Comparator::Ge};
  // Checked after the left-hand side, so its decoding error is reported first.
  if (cmp > 2) {
    return CoreError(ErrorKind::Decoding, "undefined comparator '" + std::to_string(cmp) + "'");
  }
  std::optional<std::string> given;
  if (name != "<NN>") given = std::string(name);
  OV_ASSIGN(core::Constraint c,
            core::Constraint::new_(std::move(expr), rhs, kByWire[cmp], std::move(given)));
  if (core::Constraint* existing = cc.data.find_ptr(c.name)) {
    *existing = std::move(c);
  } else {
    // The key is copied out before `c` is moved into the map.
    std::string key = c.name;
    cc.data.emplace(std::move(key), std::move(c));
  }
  return {};
}

}  // namespace ov::ser::detail
