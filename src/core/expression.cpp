/*
 * Implements the comparisons, variable counts and diagnostic text of Expression. eq compares the
 * stored parts directly and never consults the environment. matches_by_name uses match_names to
 * translate each side's indices into the other environment by variable name, then uses
 * matches_through to check every term of one side against the translated coefficient of the other,
 * once in each direction. num_vars and check_variables read the environment under its read lock,
 * and the counting is shared through count_vars. The debug text is appended piece by piece into
 * one string.
 */
#include "core/expression.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/expression_items.hpp"
#include "core/name_match.hpp"
#include "util/float_text.hpp"

namespace ov::core {
namespace {

// Every term the cursor yields from a must read an equal coefficient from b, where a missing entry
// reads 0.0. eq calls this both ways, so the two quadratic parts agree term by term whatever their
// storage. Because the test is written as !(==), a NaN coefficient fails it.
bool quadratic_covered(const Quadratic& a, const Quadratic& b) {
  QuadraticCursor cursor(a);
  while (auto t = cursor.next()) {
    if (!(t->coefficient == b.get(t->row, t->column))) return false;
  }
  return true;
}

// The check of matches_by_name in one direction, each distinct variable of x
// resolved once. VariableNotExisting when a variable of x has been deleted,
// before any coefficient is compared.
Result<bool> matches_one_way(const Expression& x, const Expression& y) {
  std::vector<std::uint32_t> indices;
  for (ExpressionVariableIndices walk(x); auto idx = walk.next();) indices.push_back(*idx);
  // The names are resolved into y's environment before the stale check below, so a deleted
  // variable is reported before any coefficient is read.
  const NameMatches match = match_names(x.envidx, indices, y.envidx);
  for (std::uint32_t idx : indices) {
    // match_names adds an entry for every index it was given, so the lookup finds one. A Missing
    // name is not an error here: matches_through returns false for it.
    if (match.find_ptr(idx)->state == NameMatch::State::Stale) return variable_not_existing(idx);
  }
  return matches_through(x, y, match);
}

// The variables of e, a deleted one counted as one; `deleted` is the first
// deleted index in walk order.
struct VarCount {
  std::size_t n = 0;
  std::optional<std::uint32_t> deleted;
};

VarCount count_vars(const Expression& e) {
  VarCount c;
  // One read lock for the whole count rather than one per variable.
  e.envidx.read([&](const Environment& env) {
    auto count = [&](std::uint32_t idx) {
      const Variable* v = env.find(idx);
      // Only the first deleted index in walk order is kept, and num_vars reports that one.
      if (!v && !c.deleted) c.deleted = idx;
      // InvertedBinary variables are left out of the count. A deleted variable has no vtype left
      // to exclude it, so it counts as one.
      if (!v || v->vtype != Vtype::InvertedBinary) ++c.n;
    };
    if (!e.quadratic && !e.higher_order) {
      // Linear terms only, whose indices are distinct: they are counted
      // straight from the array (most expressions, each constraint of a model).
      for (const OneVarTerm& t : e.linear.entries())
        if (!is_zero(t.bias)) count(t.idx);
      return;
    }
    // With quadratic or higher-order parts present, the general walk is needed so that every
    // part's indices are covered.
    ExpressionVariableIndices indices(e);
    while (auto idx = indices.next()) count(*idx);
  });
  return c;
}

// Writes the entries in storage order, stored zeros included. An empty neighborhood gives
// "Neighborhood([])".
void append_neighborhood(std::string& out, const Neighborhood& n) {
  out += "Neighborhood([";
  bool first = true;
  for (const OneVarTerm& t : n.entries()) {
    if (!first) out += ", ";
    first = false;
    out += "OneVarTerm { idx: ";
    out += std::to_string(t.idx);
    out += ", bias: ";
    util::append_debug_text(out, t.bias);
    out += " }";
  }
  out += "])";
}

// For the list {1, 4} this writes "[1, 4]".
void append_index_list(std::string& out, std::span<const std::uint32_t> list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(list[i]);
  }
  out += ']';
}

}  // namespace

bool Expression::eq(const Expression& other) const {
  // The handles must name the same environment; indices from different environments are never
  // compared.
  if (!envidx.same_as(other.envidx)) return false;
  const auto mine = linear.entries();
  const auto theirs = other.linear.entries();
  // The comparison is by position, so a stored 0.0 in one part against no entry in the other makes
  // the parts unequal. -0.0 equals 0.0, and NaN equals nothing.
  if (!std::ranges::equal(mine, theirs, [](const OneVarTerm& a, const OneVarTerm& b) {
        return a.idx == b.idx && a.bias == b.bias;
      })) {
    return false;
  }
  if (!(offset == other.offset)) return false;
  // A part present on one side only makes the expressions unequal, even when that part holds
  // nothing but zeros.
  if (quadratic.has_value() != other.quadratic.has_value()) return false;
  if (quadratic && !(quadratic_covered(*quadratic, *other.quadratic) &&
                     quadratic_covered(*other.quadratic, *quadratic))) {
    return false;
  }
  if (higher_order.has_value() != other.higher_order.has_value()) return false;
  return !higher_order || higher_order->eq(*other.higher_order);
}

NameMatches match_names(const SharedEnvironment& from, std::span<const std::uint32_t> indices,
                        const SharedEnvironment& to) {
  // Each name is copied out under from's read lock, which is released before to's lock is taken.
  // This way the two environments' locks are never held together.
  std::vector<const std::string*> names(indices.size(), nullptr);
  std::vector<std::string> name_store;
  // The reserve keeps emplace_back from reallocating, which would leave the pointers already
  // stored in names dangling.
  name_store.reserve(indices.size());
  from.read([&](const Environment& env) {
    for (std::size_t i = 0; i < indices.size(); ++i) {
      if (const Variable* v = env.find(indices[i])) names[i] = &name_store.emplace_back(v->name);
    }
  });
  NameMatches out;
  out.reserve(indices.size());
  to.read([&](const Environment& env) {
    for (std::size_t i = 0; i < indices.size(); ++i) {
      // Stale is kept when the variable has been deleted in from. Found carries the index in to,
      // and Missing means to has no variable of that name.
      NameMatch m{NameMatch::State::Stale, 0};
      if (names[i]) {
        // Matching a whole environment to its copy, the variable sits at
        // the same position there.
        const auto* found = env.entry_named(*names[i], i);
        m = found ? NameMatch{NameMatch::State::Found, found->first} : NameMatch{NameMatch::State::Missing, 0};
      }
      out.add(indices[i], m);
    }
  });
  return out;
}

Result<bool> matches_through(const Expression& x, const Expression& y, const NameMatches& match) {
  IndexList mapped;
  // Only x's terms are walked. A term that y holds and x lacks is caught by the reverse pass in
  // matches_by_name.
  for (ExpressionTerms terms(x); auto t = terms.next();) {
    mapped.clear();
    for (std::uint32_t idx : t->indices) {
      const NameMatch* m = match.find_ptr(idx);
      if (!m || m->state == NameMatch::State::Stale) return variable_not_existing(idx);
      if (m->state == NameMatch::State::Missing) return false;
      mapped.push_back(m->index);
    }
    double theirs = 0.0;
    // The number of mapped indices picks the part of y to read. For example, the term 3·a·b with
    // a→5 and b→2 reads y.quadratic->get(5, 2), and an absent part reads 0.0.
    switch (mapped.size()) {
      case 0: theirs = y.offset; break;
      case 1: theirs = y.linear.get(mapped[0]); break;
      case 2: theirs = y.quadratic ? y.quadratic->get(mapped[0], mapped[1]) : 0.0; break;
      default: theirs = y.higher_order ? y.higher_order->get(mapped.span()) : 0.0; break;
    }
    if (!(t->coefficient == theirs)) return false;
  }
  return true;
}

Result<bool> Expression::matches_by_name(const Expression& other) const {
  OV_ASSIGN(const bool mine_there, matches_one_way(*this, other));
  // When self's terms fail to match, other's names are never resolved, so other's deleted
  // variables are reported only after self's terms all match.
  if (!mine_there) return false;
  return matches_one_way(other, *this);
}

Result<std::size_t> Expression::num_vars() const {
  const VarCount c = count_vars(*this);
  if (c.deleted) return variable_not_existing(*c.deleted);
  return c.n;
}

std::size_t Expression::num_vars_counting_deleted() const { return count_vars(*this).n; }

Status Expression::check_variables() const {
  // The read lock is taken once, and the held variant runs inside it.
  return envidx.read([&](const Environment&) { return check_variables_held(); });
}

Status Expression::check_variables_held() const {
  // The linear terms come first in walk order and most expressions have no
  // others: a plain loop over them, the walk only for the rest.
  for (const OneVarTerm& t : linear.entries()) {
    // Zero linear terms are skipped, so a deleted variable behind a stored 0.0 is not reported.
    if (!is_zero(t.bias) && !envidx.contains_held(t.idx)) return variable_not_existing(t.idx);
  }
  if (!quadratic && !higher_order) return {};
  for (ExpressionTerms terms(*this); auto t = terms.next();) {
    if (t->indices.size() < 2) continue;  // the linear terms above, or the constant
    for (std::uint32_t idx : t->indices) {
      if (!envidx.contains_held(idx)) return variable_not_existing(idx);
    }
  }
  return {};
}

std::size_t Expression::degree() const {
  if (higher_order) {
    std::size_t longest = 0;
    bool any = false;
    // Stored zeros are ignored. For {x, x, y}: 2.0 the degree is 3, because repeats count. When
    // every higher-order coefficient is zero, the lower parts decide.
    for (const auto& [list, c] : *higher_order) {
      if (is_zero(c)) continue;
      any = true;
      longest = std::max<std::size_t>(longest, list.size());
    }
    if (any) return longest;
  }
  if (quadratic && quadratic->has_nonzero()) return 2;
  if (linear.has_nonzero()) return 1;
  return 0;
}

void Expression::append_debug_text(std::string& out) const {
  out += "Expression { envidx: ";
  envidx.id().append_decimal(out);
  out += ", offset: ";
  util::append_debug_text(out, offset);
  out += ", linear: Linear { biases: ";
  append_neighborhood(out, linear.biases);
  out += " }, quadratic: ";
  if (quadratic) {
    out += "Some(Quadratic { adj: [";
    bool first = true;
    for (const TwoVarTerm& row : quadratic->rows()) {
      if (!first) out += ", ";
      first = false;
      out += "TwoVarTerm { idx: ";
      out += std::to_string(row.idx);
      out += ", neighborhood: ";
      append_neighborhood(out, row.neighborhood);
      out += " }";
    }
    out += "] })";
  } else {
    out += "None";
  }
  out += ", higher_order: ";
  if (higher_order) {
    out += "Some(HigherOrder { entries: {";
    bool first = true;
    for (const auto& [list, c] : *higher_order) {
      if (!first) out += ", ";
      first = false;
      append_index_list(out, list.span());
      out += ": ";
      util::append_debug_text(out, c);
    }
    out += "} })";
  } else {
    out += "None";
  }
  out += ", num_vars: ";
  // The non-failing count is used so that the text can always be produced, even with deleted
  // variables.
  out += std::to_string(num_vars_counting_deleted());
  out += " }";
}

std::string Expression::debug_text() const {
  std::string out;
  append_debug_text(out);
  return out;
}

}  // namespace ov::core
