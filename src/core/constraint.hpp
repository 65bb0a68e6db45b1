// Constraints (an expression compared with a number) and constraint
// collections (constraints under unique, validated names in insertion order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/expression.hpp"
#include "core/tolerance.hpp"
#include "error/result.hpp"
#include "util/index_map.hpp"

namespace ov::core {

// The constraint-name rule: a name, when given, is non-empty, starts with a
// letter (ASCII, or at U+00AA and above with the Unicode Alphabetic
// property), and its full lower-case form does not begin with "inf" or
// "nan". Failures are ConstraintNameInvalid.
Status validate_constraint_name(std::optional<std::string_view> name);

// The next name of the process-wide generator: "c0", "c1", ... in order of
// construction, shared by all threads.
std::string next_generated_constraint_name();

struct Constraint {
  // Its constant is moved to the right-hand side at construction, but a
  // substitution may leave one there: readers of the two sides apart go
  // through rhs_for_terms (or count lhs.offset themselves).
  Expression lhs;
  double rhs = 0.0;
  Comparator comparator = Comparator::Eq;
  std::string name;
  bool auto_name = false;  // the name was generated and not yet fixed by a collection

  // Validates the name, moves the lhs's offset to the right-hand side (lhs
  // offset becomes 0.0, rhs becomes rhs - offset; an infinite or NaN offset
  // moves whole too) and, without a name, takes the next generated one.
  static Result<Constraint> new_(Expression lhs, double rhs, Comparator comparator,
                                 std::optional<std::string> name);

  // The bound on the lhs's terms alone: rhs - lhs.offset, exactly rhs when
  // the offset is zero (so a -0.0 right-hand side keeps its sign).
  double rhs_for_terms() const { return lhs.offset == 0.0 ? rhs : rhs - lhs.offset; }

  // The debug text: `Constraint { lhs: ..., rhs: ..., comparator: Le, name:
  // "c0", auto_name: false }`.
  void append_debug_text(std::string& out) const;
};

class ConstraintCollection {
 public:
  using Map = util::IndexMap<std::string, Constraint>;

  ConstraintCollection() = default;
  // Copies, moves and destruction forget what unnamed adds learnt about the
  // names taken (see add); otherwise as the map's own.
  ConstraintCollection(const ConstraintCollection& other) = default;
  ConstraintCollection(ConstraintCollection&& other) noexcept(
      std::is_nothrow_move_constructible_v<Map>);
  ConstraintCollection& operator=(const ConstraintCollection& other);
  ConstraintCollection& operator=(ConstraintCollection&& other) noexcept(
      std::is_nothrow_move_assignable_v<Map>);
  ~ConstraintCollection();

  // Stores the constraint under `name` when given, else under "c{size}" when
  // its name was generated (or the first free "c{n}" above it when that is
  // taken), else under its own name. The duplicate test comes before the
  // name rule. Returns the name used. Consecutive unnamed adds to one
  // collection resume the search for a free "c{n}" where the last one ended
  // (kept per thread, outside the collection), so a run of them after many
  // removals costs the names it passes once, not once per add.
  Result<std::string> add(Constraint constraint, std::optional<std::string> name);
  // Adds every constraint of `other` in its order under prefix + its name.
  // Stops at the first error; constraints added before it stay.
  Result<std::vector<std::string>> extend(ConstraintCollection other,
                                          std::optional<std::string> prefix);
  // Removes the named constraint, keeping the order of the others;
  // NoConstraintForKey when absent. O(1) amortized at either end; from the
  // middle it moves the constraints on the nearer side.
  Status remove(std::string_view name);
  // Removes the first `count` constraints (count <= size(), faults
  // otherwise), keeping the order of the others; O(count) amortized.
  void remove_first(std::size_t count);
  // The 0-based position of the name (compared byte for byte).
  std::optional<std::size_t> index_of(std::string_view name) const;

  std::size_t size() const { return data.size(); }
  bool empty() const { return data.empty(); }
  const Constraint* find(std::string_view name) const { return data.find_ptr(name); }
  // Precondition: position < size() (faults otherwise).
  const std::pair<std::string, Constraint>& at_position(std::size_t position) const;
  Map::const_iterator begin() const { return data.begin(); }
  Map::const_iterator end() const { return data.end(); }
  // Room for n constraints.
  void reserve(std::size_t n) { data.reserve(n); }

  // The debug text: the map in braces, `"name": Constraint { ... }` per entry.
  void append_debug_text(std::string& out) const;

  // The constraints by name. Writers must keep every key equal to its
  // constraint's name and every auto_name false, and take entries out only
  // through remove and remove_first (or by assigning the whole collection):
  // what add has learnt about the free names relies on it.
  Map data;
};

}  // namespace ov::core
