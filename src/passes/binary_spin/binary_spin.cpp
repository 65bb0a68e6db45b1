/*
 * Converts every variable of one vtype into a new variable of the other and maps solutions back.
 * binary_spin picks the names and adds the new variables inside a single environment write. It
 * records each old index with its new variable as an offset plus a scaled term, and applies that
 * substitution to the model after the write returns. The backward functions walk the artifact's
 * map through a ColumnEdit: each made column becomes a column of the restored kind under the old
 * name, and the new name's column is dropped. The kept variant reads the caller's samples and
 * writes into a copy made without samples.
 */
#include "passes/binary_spin/binary_spin.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "passes/column_edit.hpp"
#include "passes/linear_substitution/linear_substitution.hpp"
#include "util/sqids.hpp"

namespace ov::passes {

namespace {

using pipeline::BuiltinPassError;
using pipeline::TranspilerError;

TranspilerError pass_error(std::string msg) {
  return TranspilerError::external(
      BuiltinPassError::transformation(std::string(BinarySpinPass::kName), std::move(msg)));
}

}  // namespace

pipeline::TResult<BinarySpinPassArtifact> binary_spin(
    core::Vtype target, const std::optional<std::string>& prefix, core::Model& model) {
  core::Vtype source;
  switch (target) {
    // The source vtype is always the opposite of the target.
    case core::Vtype::Spin: source = core::Vtype::Binary; break;
    case core::Vtype::Binary: source = core::Vtype::Spin; break;
    default:
      return TranspilerError::external(CoreError::transformation(
          "BinarySpinPass: unsupported target vtype '" + std::string(core::vtype_name(target)) +
          "'"));
  }
  // Default prefixes: a spin variable "a" converted to Binary becomes "x_a", and a binary "a"
  // converted to Spin becomes "s_a".
  const std::string head = prefix.value_or(target == core::Vtype::Binary ? "x" : "s") + "_";

  BinarySpinPassArtifact artifact;
  artifact.old_vtype = source;
  artifact.new_vtype = target;
  // Binary b for spin s: s = 1 - 2b; spin s for binary b: b = 0.5 - 0.5s.
  const double scale = target == core::Vtype::Binary ? -2.0 : -0.5;
  // With scale, target Binary gives s = 1 + (-2)b and target Spin gives b = 0.5 + (-0.5)s. Check:
  // b = 0 gives s = 1, and s = 1 gives b = 0.
  const double offset = target == core::Vtype::Binary ? 1.0 : 0.5;
  LinearSubstitution substitution;
  // Names and new variables under one lock: the names are checked against the
  // environment as it was before any is added, as one call per variable would.
  enum class Stop { None, Naming, Insert };
  Stop stop = Stop::None;
  std::string insert_error;
  model.environment_id.write([&](core::Environment& e) {
    std::vector<std::uint32_t> old_indices;
    old_indices.reserve(e.num_variables());
    artifact.map.reserve(e.num_variables());
    // A name is built for every variable, but only variables of the source vtype enter the map.
    for (const auto& [idx, v] : e.variables()) {
      std::string name = head + v.name;
      // On a collision the name gets "_" and the Sqids id of the old index, and that result is not
      // checked again.
      if (e.names().find_ptr(name) != nullptr) {
        name += '_';
        const std::uint64_t index = idx;
        if (!util::sqids_encode_to(name, std::span(&index, 1))) {
          // This stop happens before any variable is added, so the model is left as it was.
          stop = Stop::Naming;
          return;
        }
      }
      // old_indices grows only when an entry is actually inserted, so its i-th element belongs to
      // the i-th map entry; the loop below relies on that pairing.
      if (v.vtype == source && artifact.map.emplace(v.name, std::move(name)).second) {
        old_indices.push_back(idx);
      }
    }
    e.reserve(artifact.map.size());
    substitution.reserve(artifact.map.size(), artifact.map.size());
    std::size_t i = 0;
    for (const auto& [old_name, new_name] : artifact.map) {
      Result<std::uint32_t> added = e.add_variable(new_name, target, std::nullopt);
      if (!added.ok()) {
        stop = Stop::Insert;
        insert_error = "binary-spin insert ('" + new_name + "'): " + added.error().display();
        return;
      }
      const core::OneVarTerm term{added.value(), scale};
      // i follows map order, which pairs each old index with the variable just added for it.
      substitution.add(old_indices[i++], offset, std::span(&term, 1));
    }
  });
  if (stop == Stop::Naming) return pass_error(std::string(util::kSqidsMaxAttemptsMessage));

  // After an insertion failure this still runs, with only the entries recorded before the failure.
  Status st = substitution.apply(model);
  if (!st.ok()) return pass_error("binary-spin substitute: " + st.error().display());
  // A failure keeps the conversions before it, as one substitution per
  // variable would.
  if (stop == Stop::Insert) return pass_error(std::move(insert_error));
  return artifact;
}

namespace {

// The column kinds of one backward call: the kind the pass made and the one
// it restores.
struct Kinds {
  core::ColumnKind made;
  core::ColumnKind restored;
};

// An old vtype of Binary means the pass made Spin columns, and the reverse; any other old vtype
// cannot be mapped back.
pipeline::TResult<Kinds> backward_kinds(const BinarySpinPassArtifact& artifact) {
  switch (artifact.old_vtype) {
    case core::Vtype::Binary: return Kinds{core::ColumnKind::Spin, core::ColumnKind::Binary};
    case core::Vtype::Spin: return Kinds{core::ColumnKind::Binary, core::ColumnKind::Spin};
    default:
      return TranspilerError::external(BuiltinPassError::backward(
          std::string(BinarySpinPass::kId), "cannot map variables of vtype '" +
                                             std::string(core::vtype_name(artifact.old_vtype)) +
                                             "' back"));
  }
}

void map_columns(const BinarySpinPassArtifact& artifact, Kinds kinds, ColumnEdit& edit) {
  const bool from_spin = kinds.made == core::ColumnKind::Spin;
  for (const auto& [old_name, new_name] : artifact.map) {
    const core::SampleColumn* column = edit.find(new_name);
    // A column under the new name that is missing, or of another kind, is not converted, but it is
    // still removed below.
    if (column != nullptr && column->kind == kinds.made) {
      // Sized first, then written: a loop of push_back does not vectorize.
      core::SampleColumn converted{kinds.restored, std::vector<double>(column->size())};
      const double* in = column->values.data();
      double* out = converted.values.data();
      if (from_spin) {
        // Spin to binary: s = 1 gives 0, and s = -1 gives 1.
        for (std::size_t i = 0; i < converted.values.size(); ++i) out[i] = (1.0 - in[i]) / 2.0;
      } else {
        // Binary to spin: b = 0 gives 1, and b = 1 gives -1.
        for (std::size_t i = 0; i < converted.values.size(); ++i) out[i] = 1.0 - 2.0 * in[i];
      }
      edit.insert(old_name, std::move(converted));
    }
    edit.remove(new_name);
  }
}

}  // namespace

pipeline::TResult<core::Solution> binary_spin_backward(
    const BinarySpinPassArtifact& artifact, core::Solution solution) {
  // An empty map returns the solution as given, without checking the vtype.
  if (artifact.map.empty()) return solution;
  OV_ASSIGN(auto kinds, backward_kinds(artifact));
  ColumnEdit edit(solution.samples);
  map_columns(artifact, kinds, edit);
  std::move(edit).finish();
  return solution;
}

pipeline::TResult<core::Solution> binary_spin_backward_kept(
    const BinarySpinPassArtifact& artifact, const core::Solution& solution) {
  if (artifact.map.empty()) return core::Solution(solution);
  OV_ASSIGN(auto kinds, backward_kinds(artifact));
  // out starts with no samples; the edit reads from the caller's samples and writes into
  // out.samples.
  core::Solution out = solution.without_samples();
  ColumnEdit edit(solution.samples, out.samples);
  map_columns(artifact, kinds, edit);
  std::move(edit).finish();
  return out;
}

BinarySpinPass::BinarySpinPass(core::Vtype vtype, std::optional<std::string> prefix)
    : vtype_(vtype), prefix_(std::move(prefix)) {}

}  // namespace ov::passes
