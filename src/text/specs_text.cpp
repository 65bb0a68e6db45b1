/*
 * Builds the one-line text of a model specification. The sense, variable types and constraints are
 * written through their own text functions, and the three optional counts through a shared lambda;
 * each absent field is written as "None".
 */
#include "text/specs_text.hpp"

#include "core/model.hpp"
#include "util/plain_text.hpp"

namespace ov::text {

std::string render_model_specs(const core::ModelSpecs& specs) {
  std::string out = "ModelSpecs(sense=";
  out += specs.sense ? core::sense_text(*specs.sense) : "None";
  out += ", vtype=";
  out += specs.vtypes ? specs.vtypes->text() : "None";
  out += ", constraints=";
  out += specs.constraints ? specs.constraints->text() : "None";
  // Appends the label, then the decimal count or "None", so the counts appear in the order of the
  // calls below.
  auto count = [&out](std::string_view label, const std::optional<std::uint64_t>& v) {
    out += label;
    if (v) {
      util::append_decimal(out, *v);
    } else {
      out += "None";
    }
  };
  count(", max_degree=", specs.max_degree);
  count(", max_constraint_degree=", specs.max_constraint_degree);
  count(", max_num_variables=", specs.max_num_variables);
  out += ')';
  return out;
}

}  // namespace ov::text
