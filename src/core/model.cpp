#include "core/model.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/expression_items.hpp"
#include "core/index_positions.hpp"
#include "core/model_eval.hpp"
#include "core/name_match.hpp"
#include "util/index_map.hpp"

namespace ov::core {

namespace {

// A value per environment other than the model's, found by the address of
// the environment's shared cell: the model's expressions hold their
// environments for the whole call, so no two of them share an address.
template <class T>
class ForeignEnvironments {
 public:
  // The value of `env`, made by make() when env is met first. The reference
  // lasts until the next value is made.
  template <class Make>
  T& of(const SharedEnvironment& env, Make&& make) {
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(env.address()));
    if (T* found = values_.find_ptr(key)) return *found;
    return values_.try_emplace(key, make()).first.value();
  }

 private:
  util::IndexMap<std::uint64_t, T> values_;
};

}  // namespace

std::string_view ctype_name(Ctype c) {
  switch (c) {
    case Ctype::Unconstrained: return "Unconstrained";
    case Ctype::Equality: return "Equality";
    case Ctype::Inequality: return "Inequality";
    case Ctype::LessEqual: return "LessEqual";
    case Ctype::GreaterEqual: return "GreaterEqual";
  }
  return "Unconstrained";
}

bool ModelSpecs::satisfies(const ModelSpecs& limits) const {
  auto subset = [](const auto& mine, const auto& allowed) {
    return !allowed || (mine && (mine->bits & ~allowed->bits) == 0);
  };
  auto at_most = [](const std::optional<std::uint64_t>& mine, const std::optional<std::uint64_t>& limit) {
    return !limit || (mine && *mine <= *limit);
  };
  return (!limits.sense || sense == limits.sense) && subset(vtypes, limits.vtypes) &&
         subset(constraints, limits.constraints) && at_most(max_degree, limits.max_degree) &&
         at_most(max_constraint_degree, limits.max_constraint_degree) &&
         at_most(max_num_variables, limits.max_num_variables);
}

Model Model::new_(std::optional<std::string> name, Sense sense, SharedEnvironment environment) {
  Expression objective(environment);
  return Model{name ? std::move(*name) : std::string("unnamed"), std::move(objective),
               ConstraintCollection(), std::move(environment), sense};
}

Model Model::with_new_environment(std::optional<std::string> name) {
  return new_(std::move(name), Sense::Min, SharedEnvironment());
}

Model Model::deep_clone() const {
  SharedEnvironment env = environment_id.deep_clone();
  ForeignEnvironments<SharedEnvironment> foreign;
  auto repoint = [&](Expression& e) {
    if (e.envidx.same_as(environment_id)) {
      e.envidx = env;
    } else {
      e.envidx = foreign.of(e.envidx, [&] { return e.envidx.deep_clone(); });
    }
  };
  Expression objective_copy = objective.clone();
  repoint(objective_copy);
  // A copy of the whole table keeps its hash slots as they are: no key is
  // hashed or probed again.
  ConstraintCollection constraints_copy(constraints);
  for (auto it = constraints_copy.data.begin(); it != constraints_copy.data.end(); ++it) {
    repoint(it.value().lhs);
  }
  return Model{name, std::move(objective_copy), std::move(constraints_copy), std::move(env), sense};
}

Status Model::check_own_environment() const {
  OV_TRY(check_same_env(environment_id, objective.envidx));
  for (const auto& [key, c] : constraints) OV_TRY(check_same_env(environment_id, c.lhs.envidx));
  return {};
}

namespace {

// Whether substituting variable x (whose twin, if any, is `twin`) in `e`
// gives `e` back exactly, so that the row can stay as it is: no non-zero term
// names x or its twin, and nothing is there that the rebuild drops (stored
// zeros, empty rows or parts, a -0.0 constant).
bool substitution_keeps(const Expression& e, std::uint32_t x, std::optional<std::uint32_t> twin) {
  if (is_zero(e.offset) && std::signbit(e.offset)) return false;
  auto replaced = [&](std::uint32_t idx) { return idx == x || idx == twin; };
  for (const OneVarTerm& t : e.linear.entries()) {
    if (is_zero(t.bias) || replaced(t.idx)) return false;
  }
  if (e.quadratic) {
    const auto rows = e.quadratic->rows();
    if (rows.empty()) return false;
    for (const TwoVarTerm& row : rows) {
      const auto columns = row.neighborhood.entries();
      if (columns.empty() || replaced(row.idx)) return false;
      for (const OneVarTerm& t : columns) {
        if (is_zero(t.bias) || replaced(t.idx)) return false;
      }
    }
  }
  if (e.higher_order) {
    if (e.higher_order->empty()) return false;
    for (const auto& [list, c] : *e.higher_order) {
      if (is_zero(c) || std::ranges::any_of(list.span(), replaced)) return false;
    }
  }
  return true;
}

// Whether a non-zero term of `e` names variable x.
bool names_variable(const Expression& e, std::uint32_t x) {
  for (std::uint32_t idx : ExpressionVariableIndices(e))
    if (idx == x) return true;
  return false;
}

}  // namespace

Status Model::substitute(const VarRef& target, const Expression& given,
                         SubstituteTarget mode) {
  // The replacement may be one of the expressions replaced below (the
  // objective, say): then it is read from a copy, so that every expression
  // receives it as it was on entry.
  bool aliased = &given == &objective;
  for (const auto& [key, c] : constraints) aliased = aliased || &given == &c.lhs;
  std::optional<Expression> copy;
  if (aliased) copy.emplace(given.clone());
  const Expression& replacement = copy ? *copy : given;

  OV_ASSIGN(objective, objective.substitute(target, replacement));
  // A binary target's twin is replaced along with it (by 1 - replacement).
  const std::optional<std::uint32_t> twin =
      target.env().read([&](const Environment& e) { return e.binary_twin(target.index()); });
  // Most rows of a large model do not hold the target: reading one costs far
  // less than rebuilding it. (The objective's substitution above has checked
  // the target, so a row of the same environments has no error to report.)
  for (auto it = constraints.data.begin(); it != constraints.data.end(); ++it) {
    Constraint& c = it.value();
    if (c.lhs.envidx.same_as(target.env()) && c.lhs.envidx.same_as(replacement.envidx) &&
        substitution_keeps(c.lhs, target.index(), twin)) {
      continue;
    }
    OV_ASSIGN(c.lhs, c.lhs.substitute(target, replacement));
  }
  if (mode == SubstituteTarget::Keep) return {};
  // The target stays while any non-zero term of the replacement names it or
  // its twin, whatever its vtype: deleting a variable still in use would
  // leave the model with an index that resolves nowhere. Otherwise its twin
  // leaves the environment with it.
  if (names_variable(replacement, target.index())) return {};
  if (twin && names_variable(replacement, *twin)) return {};
  environment_id.remove_variable(target.index());
  return {};
}

namespace {

// Appends the indices of `e` not yet in `seen`, in walk order. (Positions by
// index: a table read per term while the indices are dense, no hashing.)
void collect_new_indices(const Expression& e, IndexPositions& seen,
                         std::vector<std::uint32_t>& order) {
  for (std::uint32_t idx : ExpressionVariableIndices(e))
    if (seen.insert(idx).second) order.push_back(idx);
}

// Calls visit(environment, index, variable) for each variable of the walk,
// under the read lock of the expression's environment (one lock per
// expression, never two at once).
template <class F>
Status walk(const Model& model, F&& visit) {
  IndexPositions seen;  // of the model's environment
  ForeignEnvironments<IndexPositions> seen_elsewhere;
  std::vector<std::uint32_t> fresh;
  auto one = [&](const Expression& e) -> Status {
    fresh.clear();
    IndexPositions& seen_there = e.envidx.same_as(model.environment_id)
                                     ? seen
                                     : seen_elsewhere.of(e.envidx, [] { return IndexPositions(); });
    collect_new_indices(e, seen_there, fresh);
    if (fresh.empty()) return {};
    return e.envidx.read([&](const Environment& env) -> Status {
      for (std::uint32_t idx : fresh) {
        const Variable* v = env.find(idx);
        if (!v) return variable_not_existing(idx);
        visit(e.envidx, idx, *v);
      }
      return {};
    });
  };
  OV_TRY(one(model.objective));
  for (const auto& [name, c] : model.constraints) OV_TRY(one(c.lhs));
  return {};
}

}  // namespace

std::vector<std::uint32_t> constraint_variable_indices(const ConstraintCollection& constraints) {
  IndexPositions seen;
  std::vector<std::uint32_t> order;
  for (const auto& [name, c] : constraints) collect_new_indices(c.lhs, seen, order);
  return order;
}

std::vector<std::uint32_t> model_variable_indices(const Model& model) {
  IndexPositions seen;
  std::vector<std::uint32_t> order;
  collect_new_indices(model.objective, seen, order);
  for (const auto& [name, c] : model.constraints) collect_new_indices(c.lhs, seen, order);
  return order;
}

Result<std::vector<WalkedVariable>> walk_model_variables(const Model& model) {
  std::vector<WalkedVariable> out;
  OV_TRY(walk(model, [&](const SharedEnvironment& env, std::uint32_t idx, const Variable& v) {
    out.push_back(WalkedVariable{idx, v.name, v.vtype, v.counterpart,
                                 !env.same_as(model.environment_id)});
  }));
  return out;
}

Result<std::vector<VarRef>> Model::variables() const {
  std::vector<VarRef> out;
  OV_TRY(walk(*this, [&](const SharedEnvironment& env, std::uint32_t idx, const Variable& v) {
    if (v.vtype != Vtype::InvertedBinary) out.emplace_back(env, idx);
  }));
  return out;
}

Result<bool> Model::equal_contents(const Model& other) const {
  if (!environment_id.eq(other.environment_id)) return false;
  // Every variable is matched by name once for the whole model, not once per
  // expression and direction; an expression of another environment is
  // matched on its own.
  auto match_all = [](const SharedEnvironment& from, const SharedEnvironment& to) {
    std::vector<std::uint32_t> indices;
    from.read([&](const Environment& env) {
      indices.reserve(env.num_variables());
      for (const auto& [idx, v] : env.variables()) indices.push_back(idx);
    });
    return match_names(from, indices, to);
  };
  const NameMatches to_other = match_all(environment_id, other.environment_id);
  const NameMatches to_this = match_all(other.environment_id, environment_id);
  auto matches = [&](const Expression& mine, const Expression& theirs) -> Result<bool> {
    if (mine.envidx.same_as(environment_id) && theirs.envidx.same_as(other.environment_id)) {
      OV_ASSIGN(const bool mine_there, matches_through(mine, theirs, to_other));
      if (!mine_there) return false;
      return matches_through(theirs, mine, to_this);
    }
    return mine.matches_by_name(theirs);
  };
  OV_ASSIGN(const bool objectives_match, matches(objective, other.objective));
  if (!objectives_match) return false;
  if (constraints.size() != other.constraints.size()) return false;
  std::size_t position = 0;
  for (const auto& [name, c] : constraints) {
    // A copy holds its rows at the same positions: a look there before the
    // hashed lookup.
    const auto& same_place = other.constraints.at_position(position++);
    const Constraint* o = same_place.first == name ? &same_place.second : other.constraints.find(name);
    if (!o || !(c.rhs == o->rhs) || c.comparator != o->comparator) return false;
    OV_ASSIGN(const bool lhs_match, matches(c.lhs, o->lhs));
    if (!lhs_match) return false;
  }
  return sense == other.sense;
}

Result<ModelSpecs> Model::specs() const {
  VtypeFlags vtypes;
  std::uint64_t count = 0;
  OV_TRY(walk(*this, [&](const SharedEnvironment&, std::uint32_t, const Variable& v) {
    if (v.vtype == Vtype::InvertedBinary) return;
    vtypes.insert(v.vtype);
    ++count;
  }));
  CtypeFlags kinds;
  std::uint64_t max_constraint_degree = 0;
  for (const auto& [key, c] : constraints) {
    switch (c.comparator) {
      case Comparator::Eq: kinds.insert(Ctype::Equality); break;
      case Comparator::Le: kinds.insert(Ctype::LessEqual); break;
      case Comparator::Ge: kinds.insert(Ctype::GreaterEqual); break;
    }
    max_constraint_degree = std::max<std::uint64_t>(max_constraint_degree, c.lhs.degree());
  }
  ModelSpecs specs;
  specs.sense = sense;
  specs.vtypes = vtypes;
  specs.constraints = kinds;
  specs.max_degree = objective.degree();
  specs.max_constraint_degree = max_constraint_degree;
  specs.max_num_variables = count;
  return specs;
}

Result<std::uint64_t> Model::num_variables() const {
  std::uint64_t count = 0;
  OV_TRY(walk(*this, [&](const SharedEnvironment&, std::uint32_t, const Variable& v) {
    if (v.vtype != Vtype::InvertedBinary) ++count;
  }));
  return count;
}

Result<std::vector<Vtype>> Model::vtypes() const {
  std::vector<Vtype> out;
  VtypeFlags seen;
  OV_TRY(walk(*this, [&](const SharedEnvironment&, std::uint32_t, const Variable& v) {
    if (v.vtype == Vtype::InvertedBinary || seen.contains(v.vtype)) return;
    seen.insert(v.vtype);
    out.push_back(v.vtype);
  }));
  return out;
}

Result<std::vector<std::string>> Model::used_variables() const {
  OV_ASSIGN(auto walked, walk_model_variables(*this));
  std::vector<std::string> names;
  names.reserve(walked.size());
  for (auto& v : walked)
    if (v.vtype != Vtype::InvertedBinary) names.push_back(std::move(v.name));
  return names;
}

Result<ConstraintCollection> Model::violated_constraints(const Solution& solution,
                                                         std::size_t row,
                                                         std::optional<double> tol) const {
  ConstraintCollection out;
  for (const auto& [name, c] : constraints) {
    OV_ASSIGN(const double lhs, evaluate_sample_view(c.lhs, solution, row));
    OV_ASSIGN(const bool holds, compare_with_tolerance(c.comparator, lhs, c.rhs, tol));
    if (holds) continue;
    Constraint copy = c;
    copy.auto_name = false;
    out.data.emplace(name, std::move(copy));
  }
  return out;
}

}  // namespace ov::core
