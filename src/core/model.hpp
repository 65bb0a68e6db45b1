// Models: a name, a sense, an objective and named constraints over one shared
// environment; and model specifications, the summary of a model's shape that
// transformation passes state their requirements against.
//
// The objective or a constraint's lhs may be an expression of another
// environment than the model's (the setters store what they are given): its
// indices name variables of that environment only. Whatever reads a model
// either reads each expression through its own environment (the walks, the
// evaluations, the text, equal_contents, deep_clone) or, when it writes
// indices against the model's environment (the encoder, the LP, MPS, QUBO
// and BQM writers), refuses such a model first with check_own_environment;
// substitute refuses it through Expression::substitute. The content hash
// feeds such an expression's indices as they are, so the model may share its
// hash with one whose own variables hold those indices (a collision, never a
// misread).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/constraint.hpp"
#include "core/environment.hpp"
#include "core/expression.hpp"
#include "core/sense.hpp"
#include "error/result.hpp"
#include "util/enum_flags.hpp"

namespace ov::core {

struct Solution;

enum class Ctype : std::uint8_t {
  Unconstrained = 0,
  Equality = 1,
  Inequality = 2,
  LessEqual = 3,
  GreaterEqual = 4,
};

inline constexpr int kCtypeCount = 5;

// "Unconstrained", "Equality", "Inequality", "LessEqual", "GreaterEqual".
std::string_view ctype_name(Ctype c);

// A set of constraint kinds in one byte, bit n for the kind numbered n.
using CtypeFlags = util::EnumFlags<Ctype, kCtypeCount, ctype_name>;

// Every field optional; one computed from a model has all of them.
struct ModelSpecs {
  std::optional<Sense> sense;
  std::optional<VtypeFlags> vtypes;
  std::optional<CtypeFlags> constraints;
  std::optional<std::uint64_t> max_degree;
  std::optional<std::uint64_t> max_constraint_degree;
  std::optional<std::uint64_t> max_num_variables;
  bool operator==(const ModelSpecs&) const = default;

  // Whether this description meets `limits`: a field that `limits` leaves
  // absent imposes nothing; a present one needs this field present and equal
  // (sense), a subset (the sets) or not greater (the counts).
  bool satisfies(const ModelSpecs& limits) const;
};

// What Model::substitute does with the target afterwards.
enum class SubstituteTarget : std::uint8_t {
  // Delete it from the environment unless the replacement uses it.
  Delete,
  // Leave the environment as it is (the built-in passes keep the old
  // variables).
  Keep,
};

// Walks over a model's variables: the objective first, then every
// constraint's lhs in collection order; within one expression the distinct
// indices of its non-zero terms in the order of ExpressionVariableIndices;
// each variable once over the whole walk, read in the environment of the
// expression it was found in (one index in expressions of two environments
// is two variables). An index that no longer names a variable (deleted by a
// substitution through another model) fails the walk with VariableNotExisting
// carrying the index.
struct Model {
  std::string name;
  Expression objective;
  ConstraintCollection constraints;
  SharedEnvironment environment_id;
  Sense sense = Sense::Min;

  // An empty model on `environment`, named "unnamed" without a name.
  static Model new_(std::optional<std::string> name, Sense sense, SharedEnvironment environment);
  // An empty Min model over a new, empty environment.
  static Model with_new_environment(std::optional<std::string> name);

  // A copy that shares nothing with this and cannot fail: the expressions of
  // the model's environment point at a deep clone of it; an expression of
  // another environment keeps its variables by pointing at a deep clone of
  // its own environment, one clone per distinct environment (expressions
  // that shared one share its clone).
  Model deep_clone() const;

  // DifferentEnvironments when the objective or a constraint's lhs is an
  // expression of another environment than the model's. Consumers that
  // write the expressions' indices against the model's environment call it
  // before anything else, so it precedes all their other errors.
  Status check_own_environment() const;

  // Replaces `target` by `replacement` in the objective and in every
  // constraint's lhs (rhs unchanged, so an lhs may gain a constant), a binary
  // target's twin (1 - target) by 1 - replacement in the same step. With
  // Delete, the target then leaves the shared environment, its twin with it,
  // unless a non-zero term of the replacement names either. Errors of
  // Expression::substitute are returned at once, with no rollback of the
  // expressions already replaced and no deletion. The replacement may be the
  // objective or a constraint's lhs of this model: every expression receives
  // it as it was on entry.
  Status substitute(const VarRef& target, const Expression& replacement,
                    SubstituteTarget mode = SubstituteTarget::Delete);

  // The shape summary; InvertedBinary variables are neither counted nor
  // listed among the vtypes.
  Result<ModelSpecs> specs() const;
  // The number of distinct non-InvertedBinary variables on the walk.
  Result<std::uint64_t> num_variables() const;
  // Each vtype met on the walk once, in order of first appearance
  // (InvertedBinary never appears).
  Result<std::vector<Vtype>> vtypes() const;
  // The names of the walk's non-InvertedBinary variables, in walk order.
  Result<std::vector<std::string>> used_variables() const;
  // Handles of the same variables, each in the environment of the
  // expression it was found in.
  Result<std::vector<VarRef>> variables() const;

  // Equal content: environments equal by SharedEnvironment::eq, objectives
  // matching by name, the same constraint names each with matching lhs,
  // equal rhs (NaN unequal) and comparator, and the same sense. Names of the
  // models and auto_name flags are not compared. Symmetric.
  // VariableNotExisting from matches_by_name.
  Result<bool> equal_contents(const Model& other) const;

  // Copies of the constraints that sample `row` of `solution` violates under
  // the tolerance rule, in collection order and under their names. Per
  // constraint, in order: the lhs on the sample as evaluate_sample_view
  // gives it (InvalidInversion, VariableNotExisting for a deleted index or a
  // missing column, IndexOutOfBounds "{row}, is {len}" for a row past the
  // column), then the tolerance (InvalidTolerance); the first error ends
  // the call. Without constraints nothing is checked.
  Result<ConstraintCollection> violated_constraints(const Solution& solution, std::size_t row,
                                                    std::optional<double> tol) const;

  // Evaluates every sample of `solution` (defined in model_eval.cpp): a copy
  // of its columns, counts, raw energies, timing and sense with obj_values,
  // per-constraint flags, per-column bound flags and feasibility filled. See
  // model_eval.hpp.
  Result<Solution> evaluate(const Solution& solution, std::optional<double> tol) const;
  // The same in place, for a caller that owns the solution: only obj_values,
  // constraints, variable_bounds and feasible are replaced, and only on
  // success.
  Status evaluate_into(Solution& solution, std::optional<double> tol) const;
};

// The walks by index, reading no environment, for callers that hold the
// environment's read lock and filter by vtype themselves: each index once,
// InvertedBinary ones included. Every index is taken as one of the model's
// environment: for a model that passed check_own_environment.
// ConstraintVariables: every constraint's lhs in collection order.
std::vector<std::uint32_t> constraint_variable_indices(const ConstraintCollection& constraints);
// UsedVariables: the objective's, then those of constraint_variable_indices.
std::vector<std::uint32_t> model_variable_indices(const Model& model);

// One variable met on a model's walk, as read from the environment.
struct WalkedVariable {
  std::uint32_t index = 0;
  std::string name;
  Vtype vtype = Vtype::Binary;
  std::optional<std::uint32_t> counterpart;
  // Found in an expression of another environment than the model's.
  bool foreign = false;
};

// Every variable of the walk, InvertedBinary ones included, in walk order.
Result<std::vector<WalkedVariable>> walk_model_variables(const Model& model);

}  // namespace ov::core
