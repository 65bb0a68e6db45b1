// The model text (str of a model): name, sense and objective, constraints,
// bounds of the integer and real variables and every variable by vtype, on
// lines of at most 80 bytes; and the model repr.
#pragma once

#include <string>

#include "core/expression.hpp"
#include "text/render_opts.hpp"
#include "text/text_writer.hpp"

namespace ov::core {
struct Model;
}  // namespace ov::core

namespace ov::text {

// The text put in front of a term's variable names: "", "-", "2 * ",
// "-2.5 * " for a first term; "+ ", "- ", "+ 2 * ", "- 2.5 * " for later ones.
std::string coefficient_prefix(bool first, double coefficient);

// Writes the non-zero terms (higher-order, quadratic, linear) and the
// constant; never breaks inside a term. Leaves first_term true.
void render_model_terms(TextWriter& writer, const core::Expression& expression);
void render_model(TextWriter& writer, const core::Model& model);
// The whole text, as written: no trimming, no final line break.
std::string model_text(const core::Model& model);

// "Model(name={}, sense={}, objective={}, constraints={})" with the expression
// and collection texts. Only Plain options are accepted.
std::string model_repr(const core::Model& model, const RenderOpts& opts);

}  // namespace ov::text
