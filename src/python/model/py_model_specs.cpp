/*
 * Binds core::ModelSpecs to Python as PyModelSpecs. The constructor turns optional lists of
 * variable and constraint kinds into flag sets. The getters turn those flag sets back into lists
 * ordered by enum value. `satisfies`, `str` and `repr` forward to the core value and the text
 * renderer. During static initialization the file also installs the maker that other code uses to
 * wrap a ModelSpecs, and it defines the converter that copies a ModelSpecs out of a Python
 * argument.
 */
#include "python/model/py_model_specs.hpp"

#include <optional>
#include <vector>

#include "python/pipeline/analysis_results.hpp"
#include "python/utilities/converters.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sequence.hpp"
#include "text/specs_text.hpp"

namespace ov::py {
namespace {
// Returns a copy so that the result outlives the borrow taken while the instance is read.
core::ModelSpecs copy_of(const core::ModelSpecs& specs) { return specs; }

// The maker for code that cannot see this class (analysis results, capsules).
PyResult<PyRef> make_model_specs(const core::ModelSpecs& specs) { return PyModelSpecs::create(specs); }
// The comma expression runs set_model_specs_maker during static initialization of this file; the
// bool exists only to force that call.
const bool kMakerSet = (set_model_specs_maker(&make_model_specs), true);
}  // namespace

PyResult<core::ModelSpecs> FromPy<core::ModelSpecs>::convert(PyObject* obj) {
  return extract_object<PyModelSpecs, &copy_of>(obj, kModelSpecsConverter);
}

namespace {

using M = Members<PyModelSpecs>;

// An absent list stays absent, so that field imposes no limit; a present but empty list gives an
// empty flag set, which is a real limit.
template <class Flags, class E>
std::optional<Flags> flags_of(const std::optional<std::vector<E>>& members) {
  if (!members) return std::nullopt;
  Flags flags;
  for (E e : *members) flags.insert(e);
  return flags;
}

// Walks every enum value from 0 to Count-1 in order, so a list comes back sorted by enum value
// whatever order the constructor got; if Equal has a lower value than GreaterEqual, [GreaterEqual,
// Equal] reads back as [Equal, GreaterEqual].
template <class E, int Count, class Flags>
std::optional<std::vector<E>> members_of(const std::optional<Flags>& flags) {
  if (!flags) return std::nullopt;
  std::vector<E> out;
  for (int i = 0; i < Count; ++i)
    if (flags->contains(static_cast<E>(i))) out.push_back(static_cast<E>(i));
  return out;
}

core::ModelSpecs new_specs(std::optional<core::Sense> sense, std::optional<std::vector<core::Vtype>> vtypes,
                           std::optional<std::vector<core::Ctype>> constraints,
                           std::optional<std::uint64_t> max_degree,
                           std::optional<std::uint64_t> max_constraint_degree,
                           std::optional<std::uint64_t> max_num_variables) {
  auto kinds = flags_of<core::CtypeFlags>(constraints);
  // Inequality stands for both one-sided kinds.
  if (kinds && kinds->contains(core::Ctype::Inequality)) {
    // So constraints given as [Inequality] read back from the getter with LessEqual and
    // GreaterEqual as well as Inequality.
    kinds->insert(core::Ctype::LessEqual);
    kinds->insert(core::Ctype::GreaterEqual);
  }
  // Fields go in ModelSpecs declaration order; only vtypes and constraints are converted, and the
  // degree and variable-count limits pass through unchanged.
  return core::ModelSpecs{sense,      flags_of<core::VtypeFlags>(vtypes), kinds, max_degree, max_constraint_degree,
                          max_num_variables};
}

std::optional<core::Sense> sense(const core::ModelSpecs& s) { return s.sense; }
std::optional<std::vector<core::Vtype>> vtypes(const core::ModelSpecs& s) {
  return members_of<core::Vtype, core::kVtypeCount>(s.vtypes);
}
std::optional<std::vector<core::Ctype>> constraints(const core::ModelSpecs& s) {
  return members_of<core::Ctype, core::kCtypeCount>(s.constraints);
}
std::optional<std::uint64_t> max_degree(const core::ModelSpecs& s) { return s.max_degree; }
std::optional<std::uint64_t> max_constraint_degree(const core::ModelSpecs& s) { return s.max_constraint_degree; }
std::optional<std::uint64_t> max_num_variables(const core::ModelSpecs& s) { return s.max_num_variables; }

// other is taken by value, so the Python argument goes through FromPy<core::ModelSpecs> and is
// copied before the check.
bool satisfies(const core::ModelSpecs& self, core::ModelSpecs other) { return self.satisfies(other); }

std::string specs_text(const core::ModelSpecs& s) { return text::render_model_specs(s); }

// str and repr use the same rendered text.
const Items<PyModelSpecs> kSpecsItems{
    M::constructor<"__new__(sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables)",
                   &new_specs>(),
    M::getter<&sense>("sense"),
    M::getter<&vtypes>("vtypes"),
    M::getter<&constraints>("constraints"),
    M::getter<&max_degree>("max_degree"),
    M::getter<&max_constraint_degree>("max_constraint_degree"),
    M::getter<&max_num_variables>("max_num_variables"),
    M::method<"satisfies(other)", &satisfies>(),
    M::unary<Py_tp_str, &specs_text>(),
    M::unary<Py_tp_repr, &specs_text>(),
};

}  // namespace
}  // namespace ov::py
