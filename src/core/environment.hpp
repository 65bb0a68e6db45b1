// Environments: the registry of decision variables that every other value
// refers to by index.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.hpp"
#include "util/enum_flags.hpp"
#include "util/index_map.hpp"
#include "util/uuid.hpp"

namespace ov::core {

enum class Vtype : std::uint8_t { Binary = 0, InvertedBinary = 1, Spin = 2, Integer = 3, Real = 4 };

inline constexpr int kVtypeCount = 5;

// "Binary", "InvertedBinary", "Spin", "Integer", "Real".
std::string_view vtype_name(Vtype v);

// A set of vtypes in one byte, bit n for discriminant n.
using VtypeFlags = util::EnumFlags<Vtype, kVtypeCount, vtype_name>;

// One side of a range: a value or unbounded.
struct Bound {
  bool unbounded = true;
  double value = 0.0;
  static Bound unlimited() { return Bound{true, 0.0}; }
  static Bound of(double v) { return Bound{false, v}; }
  bool is_value() const { return !unbounded; }
  // Same kind, and equal floats (IEEE equality) when both are values.
  bool operator==(const Bound& o) const {
    return unbounded == o.unbounded && (unbounded || value == o.value);
  }
};

struct Bounds {
  Bound lower;
  Bound upper;
  bool operator==(const Bounds&) const = default;
  // A lower bound of inf or an upper bound of -inf: a real variable may hold
  // one, but no bound line of a text format can say it.
  bool has_side_at_wrong_infinity() const {
    return (lower.is_value() && lower.value > 0 && std::isinf(lower.value)) ||
           (upper.is_value() && upper.value < 0 && std::isinf(upper.value));
  }
};

// One side of the caller's bounds: a value, unbounded, or not given.
struct LazyBound {
  enum class Kind : std::uint8_t { NotGiven, Unbounded, Value };
  Kind kind = Kind::NotGiven;
  double value = 0.0;
  static LazyBound not_given() { return {Kind::NotGiven, 0.0}; }
  static LazyBound unlimited() { return {Kind::Unbounded, 0.0}; }
  static LazyBound of(double v) { return {Kind::Value, v}; }
};

struct LazyBounds {
  LazyBound lower;
  LazyBound upper;
  // Resolve the caller's bounds (absent as a whole when nullopt) against a
  // vtype. InvalidBounds for bounds given to Binary or Spin, for an Integer
  // side that is not a whole number, and for a NaN side ("Invalid {} bound:
  // NaN." with lower, upper or lower and upper). Every variable's bounds pass
  // here, so no variable has a NaN bound; a plain Bounds value may hold one.
  static Result<Bounds> resolve(const std::optional<LazyBounds>& lazy, Vtype vtype);
};

// Default bounds of a vtype.
Bounds default_bounds(Vtype vtype);

struct Variable {
  std::string name;
  Vtype vtype = Vtype::Binary;
  Bounds bounds;
  std::optional<std::uint32_t> counterpart;
};

// The reason text for names with characters outside the allowed set.
const std::string& allowed_characters_reason();
// Checks the variable-name rules (start, allowed characters).
Status validate_variable_name(std::string_view name);

class Environment {
 public:
  using VariableMap = util::IndexMap<std::uint32_t, Variable>;
  using NameMap = util::IndexMap<std::string, std::uint32_t>;

  // An empty environment with a fresh version-4 UUID.
  Environment();

  const util::Uuid& id() const { return id_; }
  std::uint32_t next_idx() const { return next_idx_; }
  std::size_t num_variables() const { return variables_.size(); }
  const VariableMap& variables() const { return variables_; }
  const NameMap& names() const { return names_; }
  // Room for `more` variables beyond those held, for callers adding many.
  void reserve(std::size_t more) {
    variables_.reserve(variables_.size() + more);
    names_.reserve(names_.size() + more);
  }

  Result<const Variable*> variable(std::uint32_t index) const;
  Result<Variable*> variable_mut(std::uint32_t index);
  // Pointer lookup without an error value; nullptr when the index is free.
  // Variables are stored in index order, so unless some were deleted the
  // variable of an index sits at that position: a direct read before the
  // hash probe.
  const Variable* find(std::uint32_t index) const {
    if (index < variables_.size()) {
      const auto& entry = variables_.at_position(index);
      if (entry.first == index) return &entry.second;
    }
    return variables_.find_ptr(index);
  }
  // Whether a variable of that index exists. While none was ever removed the
  // indices are exactly 0..next_idx-1 (they are handed out in order and never
  // reused), which answers without reading the variable's entry.
  bool contains(std::uint32_t index) const {
    if (variables_.size() == next_idx_) return index < next_idx_;
    return find(index) != nullptr;
  }
  Result<std::uint32_t> index_of_name(std::string_view name) const;
  // The entry (index, variable) of the variable named `name`, or nullptr.
  // `hint`: the position of the name in a walk over another environment in
  // its order; a copy holds the same variable there, which is read before
  // the hashed lookups.
  const std::pair<std::uint32_t, Variable>* entry_named(std::string_view name, std::size_t hint) const;
  Status check_name_free(std::string_view name) const;

  Result<std::uint32_t> add_variable(std::string name, Vtype vtype,
                                     const std::optional<LazyBounds>& lazy);
  // Adds with one retry under "{name}_{sqids([index of the holder])}" when the
  // name is taken.
  Result<std::uint32_t> add_variable_with_fallback(std::string name, Vtype vtype,
                                                   const std::optional<LazyBounds>& lazy);
  // Adds one variable per name, in order, all under one vtype and bounds; all
  // or none. Every name is checked before anything is stored, as adding them
  // one by one would check it: the name rules, a clash with the environment
  // or with an earlier name of the call (whose holder's index is the one it
  // would receive), with `fallback` the retry name of
  // add_variable_with_fallback, then the bounds. The error is the first that
  // adding them one by one would return.
  Result<std::vector<std::uint32_t>> add_variables(const std::vector<std::string>& names, Vtype vtype,
                                                   const std::optional<LazyBounds>& lazy, bool fallback);
  // Creates (or returns) the inverted-binary twin of a binary variable.
  Result<std::uint32_t> twin_of(std::uint32_t index);
  // The twin of a binary variable when it has one; nothing for a free index
  // and for every other vtype (a twin's binary is not its twin).
  std::optional<std::uint32_t> binary_twin(std::uint32_t index) const {
    const Variable* v = find(index);
    return v != nullptr && v->vtype == Vtype::Binary ? v->counterpart : std::nullopt;
  }
  // What remove_variable removed.
  struct Removal {
    bool removed = false;                // false when the index was free
    std::optional<std::uint32_t> twin;  // a binary's twin, removed with it
    explicit operator bool() const { return removed; }
  };
  // Removes a variable (its index is never reused). A binary's twin stands
  // for 1 - the binary and cannot outlive it: it is removed in the same step.
  // A removed twin leaves its binary without one, so that the next twin_of
  // makes a new one.
  Removal remove_variable(std::uint32_t index);

  // A copy with a new identity and everything else the same.
  Environment clone_with_new_id() const;

  // Formed from tables built elsewhere (the decoders), with a fresh identity.
  // The caller guarantees that the tables agree: every name maps to the index
  // of a variable of that name, and next_idx exceeds every index.
  static Environment from_parts(VariableMap variables, NameMap names, std::uint32_t next_idx);

 private:
  // Inserts under the next index without checking the name or bounds.
  Result<std::uint32_t> insert_unchecked(std::string name, Vtype vtype, Bounds bounds,
                                         std::optional<std::uint32_t> counterpart);

  util::Uuid id_;
  VariableMap variables_;
  NameMap names_;
  std::uint32_t next_idx_ = 0;
};

class VarRef;

// The free indices below an environment's next_idx (removed variables, or
// holes in tables handed over whole), as ascending half-open ranges that
// neither overlap nor touch: one range per run of free indices, so the list
// stays small beside the table however far next_idx has gone. Answers
// whether an index is free without reading the variables' entries.
class IndexGaps {
 public:
  bool holds(std::uint32_t index) const;
  // The free indices counted over all ranges.
  std::uint64_t count() const { return count_; }
  // Adds one index that was not free.
  void add(std::uint32_t index);
  // The ranges of `env`, computed afresh (without a pass over the table
  // while it has no free index).
  void assign(const Environment& env);

 private:
  struct Range {
    std::uint32_t begin;
    std::uint32_t end;
  };
  std::vector<Range> ranges_;
  std::uint64_t count_ = 0;
};

// Reference-counted handle of an environment behind a reader-writer lock. The
// identity is immutable and read without locking, so comparing two handles
// never takes a lock twice.
class SharedEnvironment {
 public:
  // A new, empty environment.
  SharedEnvironment();
  explicit SharedEnvironment(Environment env);

  const util::Uuid& id() const { return cell_->id; }
  bool same_as(const SharedEnvironment& o) const { return cell_->id == o.cell_->id; }

  std::size_t num_variables() const;
  std::uint32_t next_idx() const;
  std::vector<VarRef> variables() const;
  Result<VarRef> get_variable(std::string_view name) const;
  Result<Vtype> vtype_of_name(std::string_view name) const;
  Result<VarRef> add_variable(std::string name, Vtype vtype,
                              const std::optional<LazyBounds>& lazy) const;
  Result<VarRef> add_variable_with_fallback(std::string name, Vtype vtype,
                                            const std::optional<LazyBounds>& lazy) const;
  // Environment::add_variables under the write lock.
  Result<std::vector<VarRef>> add_variables(const std::vector<std::string>& names, Vtype vtype,
                                            const std::optional<LazyBounds>& lazy, bool fallback) const;
  // Content equality: same names, vtypes and bounds.
  bool eq(const SharedEnvironment& other) const;
  SharedEnvironment deep_clone() const;
  // Removes a variable, and a binary's twin with it, under the write lock
  // (see Environment::remove_variable). Returns false when absent.
  bool remove_variable(std::uint32_t index) const;
  // Whether a variable of that index exists. While no variable was ever
  // removed, every index below next_idx exists: that bound is kept beside the
  // lock (set under the write lock at the end of every write) and answers
  // without taking the lock or reading the table; afterwards the free ranges
  // kept beside the table are asked under the read lock, so a check touches
  // no variable's entry either way. A removed variable is refused at once,
  // since removal is a write.
  bool contains(std::uint32_t index) const {
    return index < cell_->dense_end.load(std::memory_order_acquire) || contains_locked(index);
  }
  // contains() for a caller that already holds the lock (read or write).
  bool contains_held(std::uint32_t index) const {
    return index < cell_->dense_end.load(std::memory_order_acquire) || outside_gaps(index);
  }

  // Runs f(const Environment&) under the read lock.
  template <typename F>
  decltype(auto) read(F&& f) const {
    std::shared_lock lock(cell_->mutex);
    return std::forward<F>(f)(static_cast<const Environment&>(cell_->env));
  }
  // Runs f(Environment&) under the write lock.
  template <typename F>
  decltype(auto) write(F&& f) const {
    std::unique_lock lock(cell_->mutex);
    DenseEndUpdate update{*cell_};  // after f, before the unlock, faulting or not
    return std::forward<F>(f)(cell_->env);
  }

  long use_count() const { return cell_.use_count(); }
  const void* address() const { return cell_.get(); }

 private:
  bool contains_locked(std::uint32_t index) const;
  // Below next_idx and in no free range; under the lock.
  bool outside_gaps(std::uint32_t index) const;

  struct Cell {
    explicit Cell(Environment e) : id(e.id()), env(std::move(e)) { refresh(); }
    // After every write: the bound, and the ranges whenever their count no
    // longer matches the table (remove_variable keeps them itself; any other
    // removal under `write` is caught here).
    void refresh() {
      const std::uint64_t missing = std::uint64_t{env.next_idx()} - env.num_variables();
      if (missing != (gaps ? gaps->count() : 0)) {
        if (!gaps) gaps = std::make_unique<IndexGaps>();
        gaps->assign(env);
      }
      dense_end.store(missing == 0 ? env.next_idx() : 0, std::memory_order_release);
    }
    const util::Uuid id;
    mutable std::shared_mutex mutex;
    Environment env;
    // next_idx while no variable was ever removed (every index below it
    // exists), else 0.
    std::atomic<std::uint32_t> dense_end{0};
    // The free indices of env, under the lock; made on the first removal.
    std::unique_ptr<IndexGaps> gaps;
  };
  struct DenseEndUpdate {
    Cell& cell;
    ~DenseEndUpdate() { cell.refresh(); }
  };
  std::shared_ptr<Cell> cell_;
};

// Checks that two operands share one environment.
inline Status check_same_env(const SharedEnvironment& a, const SharedEnvironment& b) {
  if (!a.same_as(b)) return CoreError(ErrorKind::DifferentEnvironments);
  return {};
}

// A variable handle: an environment and an index, resolved on every access.
class VarRef {
 public:
  VarRef(SharedEnvironment env, std::uint32_t index) : env_(std::move(env)), index_(index) {}

  const SharedEnvironment& env() const { return env_; }
  std::uint32_t index() const { return index_; }

  // VariableNotExisting unless the index names a variable (see
  // SharedEnvironment::contains).
  Status check() const;
  Result<std::string> name() const;
  Result<Vtype> vtype() const;
  Result<Bounds> bounds() const;
  // The inverted-binary twin (created on first use) or, for a twin, its binary
  // ("not" is a keyword in C++, hence the underscore).
  Result<VarRef> not_() const;

  // Same environment and index.
  bool same_as(const VarRef& o) const { return index_ == o.index_ && env_.same_as(o.env_); }

 private:
  SharedEnvironment env_;
  std::uint32_t index_;
};

// "variable does not exist: {index}".
CoreError variable_not_existing(std::uint32_t index);
CoreError variable_not_existing(std::string_view name);

}  // namespace ov::core
