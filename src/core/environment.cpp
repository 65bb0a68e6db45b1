/*
 * Keeps a model's variables: it checks names, resolves bounds by vtype, hands out 32-bit indices
 * that only ever grow and are never reused, and pairs each binary variable with an inverted twin
 * on demand. An Environment keeps two maps in step, variables_ from index to Variable and names_
 * from name to index. Additions claim a name in names_ first and, on refusal, pop those claims off
 * the end again. SharedEnvironment puts one Environment in a shared cell reached through read and
 * write locks, and records removed indices in an IndexGaps set of sorted half-open ranges. With
 * those gaps, an index below next_idx still counts as absent once its variable is removed. VarRef
 * pairs a SharedEnvironment with an index and reads the variable through the lock.
 */
#include "core/environment.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "util/sqids.hpp"
#include "util/utf8.hpp"

namespace ov::core {
namespace {

// Reason text for a name whose first byte is not an ASCII letter, including the empty name.
constexpr std::string_view kMustStart = "must start with an alphabetic character.";

// The 32-bit counter is never wrapped: indices are never reused.
CoreError no_more_indices() {
  return CoreError(ErrorKind::IndexOutOfBounds, "the environment cannot hold more variables");
}

// The allowed punctuation, in the order of the reason text.
constexpr char32_t kAllowedPunctuation[] = {U'_', U'.', U',', U';', U'(', U')', U'{',
                                            U'}', U'"', U'\u2018', U'\u2019', U'\'', U'@',
                                            U'#', U'!', U'$', U'%', U'&', U'?'};

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Letters and digits pass only in ASCII; any other scalar passes only if it is one of the 19
// punctuation entries, found by a linear scan.
bool is_allowed(char32_t c) {
  if (is_ascii_letter(c) || is_ascii_digit(c)) return true;
  for (char32_t p : kAllowedPunctuation)
    if (p == c) return true;
  return false;
}

// For example, 2.5 - 2.0 = 0.5 fails. An infinite value gives inf - inf = NaN, which is not 0.0,
// so infinities and NaN both count as not whole.
bool is_whole(double x) { return x - std::trunc(x) == 0.0; }

}  // namespace

// The "Unknown" fallback covers values outside the five enumerators.
std::string_view vtype_name(Vtype v) {
  switch (v) {
    case Vtype::Binary: return "Binary";
    case Vtype::InvertedBinary: return "InvertedBinary";
    case Vtype::Spin: return "Spin";
    case Vtype::Integer: return "Integer";
    case Vtype::Real: return "Real";
  }
  return "Unknown";
}

// Binary and InvertedBinary get [0, 1], Spin gets [-1, 1], and Integer and Real get [0,
// unlimited).
Bounds default_bounds(Vtype vtype) {
  switch (vtype) {
    case Vtype::Binary:
    case Vtype::InvertedBinary: return {Bound::of(0.0), Bound::of(1.0)};
    case Vtype::Spin: return {Bound::of(-1.0), Bound::of(1.0)};
    case Vtype::Integer:
    case Vtype::Real: return {Bound::of(0.0), Bound::unlimited()};
  }
  return {};
}

// Without lazy bounds, the vtype's defaults are used. Binary and Spin refuse any given bounds. For
// other vtypes, a NotGiven side takes the default lower 0 (or the default upper), and Unbounded
// becomes unlimited. Integer values are then tested for whole numbers, and all values for NaN. The
// order of lower and upper is not compared.
Result<Bounds> LazyBounds::resolve(const std::optional<LazyBounds>& lazy, Vtype vtype) {
  if (!lazy) return default_bounds(vtype);
  if (vtype == Vtype::Binary || vtype == Vtype::Spin) {
    return CoreError(ErrorKind::InvalidBounds,
                     "cannot set bounds for vtype " + std::string(vtype_name(vtype)));
  }
  auto side = [](const LazyBound& b, Bound missing) {
    switch (b.kind) {
      case LazyBound::Kind::NotGiven: return missing;
      case LazyBound::Kind::Unbounded: return Bound::unlimited();
      case LazyBound::Kind::Value: return Bound::of(b.value);
    }
    return missing;
  };
  // Only InvertedBinary has a finite default upper (1); Integer and Real are unlimited above.
  const Bound upper_default = vtype == Vtype::InvertedBinary ? Bound::of(1.0) : Bound::unlimited();
  Bounds out{side(lazy->lower, Bound::of(0.0)), side(lazy->upper, upper_default)};
  // "Invalid {sides} bound{reason}" for the sides that fail `bad`, if any.
  auto refuse = [&](auto bad, const char* reason) -> std::optional<CoreError> {
    const bool lower_bad = out.lower.is_value() && bad(out.lower.value);
    const bool upper_bad = out.upper.is_value() && bad(out.upper.value);
    if (!lower_bad && !upper_bad) return std::nullopt;
    const char* which = lower_bad && upper_bad ? "lower and upper" : lower_bad ? "lower" : "upper";
    return CoreError(ErrorKind::InvalidBounds, "Invalid " + std::string(which) + " bound" + reason);
  };
  if (vtype == Vtype::Integer) {
    if (auto e = refuse([](double v) { return !is_whole(v); }, " for integer variable.")) return *e;
  }
  // A NaN side admits no value and would make the environment unequal to
  // itself (for Integer the whole-number test has refused it already).
  if (auto e = refuse([](double v) { return std::isnan(v); }, ": NaN.")) return *e;
  return out;
}

// Built once, on the first call, from kAllowedPunctuation: each character in single quotes,
// separated by ", ", after a fixed lead-in.
const std::string& allowed_characters_reason() {
  static const std::string text = [] {
    std::string t = "must only contain alphanumeric characters or one of:\n  ";
    bool first = true;
    for (char32_t c : kAllowedPunctuation) {
      if (!first) t += ", ";
      t += '\'';
      util::append_utf8(t, c);
      t += '\'';
      first = false;
    }
    return t;
  }();
  return text;
}

// The first byte is cast to unsigned char, so a non-ASCII lead byte stays above 0x7F and fails the
// letter test. After it, every decoded scalar must be allowed, so digits are fine anywhere but
// first.
Status validate_variable_name(std::string_view name) {
  if (name.empty() || !is_ascii_letter(static_cast<unsigned char>(name[0]))) {
    return CoreError(ErrorKind::VariableNameInvalid, std::string(name), kMustStart);
  }
  for (std::size_t i = 0; i < name.size();) {
    const util::Utf8Step step = util::decode_utf8(name, i);
    // Malformed bytes are refused too: an overlong form must not pass for
    // the character it spells (0xC1 0x9F is no low line).
    if (!step.valid || !is_allowed(step.scalar)) {
      return CoreError(ErrorKind::VariableNameInvalid, std::string(name),
                       allowed_characters_reason());
    }
    i += step.length;
  }
  return {};
}

// The two overloads carry the missing variable's index or its name as the error text.
CoreError variable_not_existing(std::uint32_t index) {
  return CoreError(ErrorKind::VariableNotExisting, std::to_string(index));
}

CoreError variable_not_existing(std::string_view name) {
  return CoreError(ErrorKind::VariableNotExisting, ErrString(name));
}

// ---- Environment ----

Environment::Environment() : id_(util::Uuid::new_v4()) {}

Result<const Variable*> Environment::variable(std::uint32_t index) const {
  const Variable* v = find(index);
  if (!v) return variable_not_existing(index);
  return v;
}

Result<Variable*> Environment::variable_mut(std::uint32_t index) {
  Variable* v = variables_.find_ptr(index);
  if (!v) return variable_not_existing(index);
  return v;
}

Result<std::uint32_t> Environment::index_of_name(std::string_view name) const {
  const std::uint32_t* idx = names_.find_ptr(name);
  if (!idx) return variable_not_existing(name);
  return *idx;
}

// Tries the hint as a position first. When both environments list their variables in the same
// order, this needs no hash lookup. Otherwise it goes through names_ and then variables_, and
// returns nullptr if either misses.
const std::pair<std::uint32_t, Variable>* Environment::entry_named(std::string_view name,
                                                                  std::size_t hint) const {
  if (hint < variables_.size()) {
    const auto& entry = variables_.at_position(hint);
    if (entry.second.name == name) return &entry;
  }
  const std::uint32_t* idx = names_.find_ptr(name);
  if (!idx) return nullptr;
  const auto it = variables_.find(*idx);
  return it == variables_.end() ? nullptr : &*it;
}

Status Environment::check_name_free(std::string_view name) const {
  if (names_.find_ptr(name)) return CoreError(ErrorKind::VariableExists, ErrString(name));
  return {};
}

// Skips name validation and the duplicate check, so the caller must make sure the name is free.
// twin_of does this with check_name_free. The index limit makes max a value that is never used as
// an index.
Result<std::uint32_t> Environment::insert_unchecked(std::string name, Vtype vtype, Bounds bounds,
                                                    std::optional<std::uint32_t> counterpart) {
  if (next_idx_ == std::numeric_limits<std::uint32_t>::max()) return no_more_indices();
  const std::uint32_t idx = next_idx_;
  names_.emplace(name, idx);
  variables_.emplace(idx, Variable{std::move(name), vtype, bounds, counterpart});
  next_idx_ += 1;
  return idx;
}

// Steps in order: validate the name, claim it in names_, resolve the bounds, check the index
// limit. So a duplicate name reports VariableExists even if its bounds are also invalid.
Result<std::uint32_t> Environment::add_variable(std::string name, Vtype vtype,
                                                const std::optional<LazyBounds>& lazy) {
  OV_TRY(validate_variable_name(name));
  // One probe of the names both checks the name and claims it; a later
  // refusal takes the claim back (it is the last entry).
  const auto [claimed, inserted] = names_.try_emplace(name, next_idx_);
  if (!inserted) return CoreError(ErrorKind::VariableExists, ErrString(name));
  Result<Bounds> bounds = LazyBounds::resolve(lazy, vtype);
  // The claim is popped before either error is returned, so a refused add leaves names_ as it was.
  if (!bounds.ok() || next_idx_ == std::numeric_limits<std::uint32_t>::max()) {
    names_.pop_back();
    OV_TRY(bounds);
    return no_more_indices();
  }
  const std::uint32_t idx = next_idx_;
  variables_.emplace(idx, Variable{std::move(name), vtype, bounds.value(), std::nullopt});
  next_idx_ += 1;
  return idx;
}

// Retries only on VariableExists, and only once, with name + "_" + the sqids code of the index
// that holds the name. If the retried name is refused too, that second error is returned.
Result<std::uint32_t> Environment::add_variable_with_fallback(
    std::string name, Vtype vtype, const std::optional<LazyBounds>& lazy) {
  auto first = add_variable(name, vtype, lazy);
  if (first.ok() || first.error().kind() != ErrorKind::VariableExists) return first;
  const std::uint32_t* holder = names_.find_ptr(name);
  if (!holder) return first;  // cannot happen: the name was just found taken
  const std::uint64_t numbers[1] = {*holder};
  std::optional<std::string> code = util::try_sqids_encode(numbers);
  if (!code) return first;  // no code outside the blocklist: keep the first error
  return add_variable(name + "_" + *code, vtype, lazy);
}

// All or nothing: either every name becomes a variable or names_ is restored and nothing is added.
// The count check keeps the max value unused. For example, with next_idx_ at max - 2, two names
// get max - 2 and max - 1, while three names are refused.
Result<std::vector<std::uint32_t>> Environment::add_variables(const std::vector<std::string>& names,
                                                             Vtype vtype,
                                                             const std::optional<LazyBounds>& lazy,
                                                             bool fallback) {
  if (names.empty()) return std::vector<std::uint32_t>{};
  if (names.size() > std::numeric_limits<std::uint32_t>::max() - std::uint64_t{next_idx_}) {
    return no_more_indices();
  }
  // Each name is claimed in the name table as it is checked, under the index
  // it will receive, so that a later name of the call clashes with it; a
  // refusal takes this call's claims back (they are the last entries). One
  // probe per name, and no table of its own to grow.
  const std::size_t held = names_.size();
  reserve(names.size());
  auto refuse = [&](CoreError error) -> CoreError {
    while (names_.size() > held) names_.pop_back();
    return error;
  };
  // Resolved once, after the first name passes, and shared by every variable of the call. An error
  // in the first name is therefore reported before a bounds error.
  std::optional<Bounds> bounds;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto idx = static_cast<std::uint32_t>(next_idx_ + i);
    if (Status valid = validate_variable_name(names[i]); !valid.ok()) {
      return refuse(std::move(valid).error());
    }
    // On a clash, the retried name is claimed under this call's idx. The clashing entry belongs to
    // its earlier holder and stays as it is.
    auto [claimed, inserted] = names_.try_emplace(names[i], idx);
    if (!inserted) {
      CoreError taken(ErrorKind::VariableExists, ErrString(names[i]));
      if (!fallback) return refuse(std::move(taken));
      const std::uint64_t numbers[1] = {claimed->second};
      std::optional<std::string> code = util::try_sqids_encode(numbers);
      if (!code) return refuse(std::move(taken));
      std::string retry = names[i] + "_" + *code;
      if (Status valid = validate_variable_name(retry); !valid.ok()) {
        return refuse(std::move(valid).error());
      }
      if (!names_.try_emplace(retry, idx).second) {
        return refuse(CoreError(ErrorKind::VariableExists, ErrString(retry)));
      }
    }
    if (!bounds) {
      Result<Bounds> resolved = LazyBounds::resolve(lazy, vtype);
      if (!resolved.ok()) return refuse(std::move(resolved).error());
      bounds = resolved.value();
    }
  }
  std::vector<std::uint32_t> out;
  out.reserve(names.size());
  // Walks this call's claims in names_ order. Claim i carries next_idx_ + i, so the returned
  // indices ascend by one.
  for (std::size_t pos = held; pos < names_.size(); ++pos) {
    const auto& [name, idx] = names_.at_position(pos);
    variables_.emplace(idx, Variable{name, vtype, *bounds, std::nullopt});
    out.push_back(idx);
  }
  // next_idx_ moves only after every name has been claimed, so a refusal hands out no indices.
  next_idx_ += static_cast<std::uint32_t>(names.size());
  return out;
}

// A Binary's twin is made on the first call as "~name", an InvertedBinary whose counterpart is the
// binary; later calls return it. "~" is not an allowed character, so the twin goes through
// insert_unchecked instead of add_variable.
Result<std::uint32_t> Environment::twin_of(std::uint32_t index) {
  OV_ASSIGN(Variable * v, variable_mut(index));
  switch (v->vtype) {
    case Vtype::Spin:
    case Vtype::Integer:
    case Vtype::Real: return CoreError(ErrorKind::UnsupportedOperation, "not");
    case Vtype::InvertedBinary:
      if (v->counterpart) return *v->counterpart;
      // An inverted binary added directly has no binary to return to.
      return CoreError(ErrorKind::InvalidInversion, v->name);
    case Vtype::Binary: break;
  }
  if (v->counterpart) return *v->counterpart;
  std::string twin_name = "~" + v->name;
  OV_TRY(check_name_free(twin_name));
  OV_ASSIGN(Bounds bounds, LazyBounds::resolve(std::nullopt, Vtype::InvertedBinary));
  OV_ASSIGN(const std::uint32_t twin,
            insert_unchecked(std::move(twin_name), Vtype::InvertedBinary, bounds, index));
  // Insertion may move entries: look the binary variable up again.
  variables_.find_ptr(index)->counterpart = twin;
  return twin;
}

// Returns an empty Removal when the index is absent. Removing a binary also removes its twin if
// the twin still points back, and reports the twin. Removing a twin only clears the binary's
// counterpart, so a later not_ makes a new twin. variables_ keeps its order; names_ may not.
Environment::Removal Environment::remove_variable(std::uint32_t index) {
  const Variable* v = variables_.find_ptr(index);
  if (!v) return {};
  const std::optional<std::uint32_t> partner = v->counterpart;
  const Vtype vtype = v->vtype;
  names_.swap_remove(v->name);
  variables_.shift_remove(index);
  Removal out{true, std::nullopt};
  if (!partner) return out;
  Variable* p = variables_.find_ptr(*partner);
  // The partner is touched only while it still names this index as its counterpart.
  if (p == nullptr || p->counterpart != index) return out;
  if (vtype == Vtype::Binary) {
    names_.swap_remove(p->name);
    variables_.shift_remove(*partner);
    out.twin = partner;
  } else {
    p->counterpart.reset();
  }
  return out;
}

// The maps and next_idx are copied as they are; only the id is new, through from_parts'
// default-constructed Environment.
Environment Environment::clone_with_new_id() const {
  return from_parts(variables_, names_, next_idx_);
}

Environment Environment::from_parts(VariableMap variables, NameMap names, std::uint32_t next_idx) {
  Environment env;  // fresh id
  env.variables_ = std::move(variables);
  env.names_ = std::move(names);
  env.next_idx_ = next_idx;
  return env;
}

// ---- SharedEnvironment ----

SharedEnvironment::SharedEnvironment() : SharedEnvironment(Environment()) {}
// Copies of a SharedEnvironment share this one cell, so a change through any copy is seen by all
// of them.
SharedEnvironment::SharedEnvironment(Environment env)
    : cell_(std::make_shared<Cell>(std::move(env))) {}

std::size_t SharedEnvironment::num_variables() const {
  return read([](const Environment& e) { return e.num_variables(); });
}

std::uint32_t SharedEnvironment::next_idx() const {
  return read([](const Environment& e) { return e.next_idx(); });
}

std::vector<VarRef> SharedEnvironment::variables() const {
  std::vector<VarRef> out;
  read([&](const Environment& e) {
    out.reserve(e.num_variables());
    for (const auto& entry : e.variables()) out.emplace_back(*this, entry.first);
  });
  return out;
}

Result<VarRef> SharedEnvironment::get_variable(std::string_view name) const {
  OV_ASSIGN(std::uint32_t idx, read([&](const Environment& e) { return e.index_of_name(name); }));
  return VarRef(*this, idx);
}

Result<Vtype> SharedEnvironment::vtype_of_name(std::string_view name) const {
  return read([&](const Environment& e) -> Result<Vtype> {
    OV_ASSIGN(std::uint32_t idx, e.index_of_name(name));
    OV_ASSIGN(const Variable* v, e.variable(idx));
    return v->vtype;
  });
}

Result<VarRef> SharedEnvironment::add_variable(std::string name, Vtype vtype,
                                               const std::optional<LazyBounds>& lazy) const {
  OV_ASSIGN(std::uint32_t idx,
            write([&](Environment& e) { return e.add_variable(std::move(name), vtype, lazy); }));
  return VarRef(*this, idx);
}

Result<VarRef> SharedEnvironment::add_variable_with_fallback(
    std::string name, Vtype vtype, const std::optional<LazyBounds>& lazy) const {
  OV_ASSIGN(std::uint32_t idx, write([&](Environment& e) {
              return e.add_variable_with_fallback(std::move(name), vtype, lazy);
            }));
  return VarRef(*this, idx);
}

Result<std::vector<VarRef>> SharedEnvironment::add_variables(const std::vector<std::string>& names,
                                                             Vtype vtype,
                                                             const std::optional<LazyBounds>& lazy,
                                                             bool fallback) const {
  OV_ASSIGN(const std::vector<std::uint32_t> indices,
            write([&](Environment& e) { return e.add_variables(names, vtype, lazy, fallback); }));
  std::vector<VarRef> out;
  out.reserve(indices.size());
  for (std::uint32_t idx : indices) out.emplace_back(*this, idx);
  return out;
}

// Equal means the same number of variables and, for each name, the same vtype and bounds. Indices,
// ids and order are ignored. Since names are unique, equal counts plus every name found makes the
// two name sets the same. When the order differs, entry_named falls back to the hash lookups.
bool SharedEnvironment::eq(const SharedEnvironment& other) const {
  struct Entry {
    std::string name;
    Vtype vtype;
    Bounds bounds;
  };
  // Snapshot one side, release its lock, then look up in the other: never two
  // locks at once, so an environment compares equal to itself.
  std::vector<Entry> mine;
  std::size_t mine_count = 0;
  read([&](const Environment& e) {
    mine_count = e.num_variables();
    mine.reserve(mine_count);
    for (const auto& [idx, v] : e.variables()) mine.push_back({v.name, v.vtype, v.bounds});
  });
  return other.read([&](const Environment& e) {
    if (e.num_variables() != mine_count) return false;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      const Entry& m = mine[i];
      const auto* entry = e.entry_named(m.name, i);
      if (!entry) return false;
      const Variable& v = entry->second;
      if (v.vtype != m.vtype || !(v.bounds == m.bounds)) return false;
    }
    return true;
  });
}

// The new cell starts without gaps, whatever this one has recorded.
SharedEnvironment SharedEnvironment::deep_clone() const {
  return SharedEnvironment(read([](const Environment& e) { return e.clone_with_new_id(); }));
}

bool SharedEnvironment::contains_locked(std::uint32_t index) const {
  return read([&](const Environment&) { return outside_gaps(index); });
}

// An index exists if it is below next_idx and in no gap. For example, with next_idx 5 and index 2
// removed, 3 is present while 2 and 5 are not.
bool SharedEnvironment::outside_gaps(std::uint32_t index) const {
  return index < cell_->env.next_idx() && !(cell_->gaps && cell_->gaps->holds(index));
}

bool SharedEnvironment::remove_variable(std::uint32_t index) const {
  return write([&](Environment& e) {
    const Environment::Removal removal = e.remove_variable(index);
    if (!removal) return false;
    // The gap set is made on the first removal, so environments that never remove a variable pay
    // only a null test.
    if (!cell_->gaps) cell_->gaps = std::make_unique<IndexGaps>();
    cell_->gaps->add(index);
    if (removal.twin) cell_->gaps->add(*removal.twin);
    return true;
  });
}

// ---- IndexGaps ----

namespace {
// The first range that begins after index.
template <class Ranges>
auto range_after(Ranges& ranges, std::uint32_t index) {
  // The range before the result is the only one whose begin is at or below index, so it is the
  // only one that can hold it.
  return std::upper_bound(ranges.begin(), ranges.end(), index,
                          [](std::uint32_t i, const auto& r) { return i < r.begin; });
}
}  // namespace

// Ranges are half-open. For example, with {[2,4), [7,8)}, index 3 finds [2,4) and is held, while 5
// finds [2,4) again but is not below 4.
bool IndexGaps::holds(std::uint32_t index) const {
  const auto after = range_after(ranges_, index);
  return after != ranges_.begin() && index < std::prev(after)->end;
}

// Merges with the neighbouring ranges. For example, adding 4 to {[2,4), [5,7)} joins both and
// gives [2,7). count_ rises by one per call, so it matches the number of held indices only while
// each index is added once.
void IndexGaps::add(std::uint32_t index) {
  const auto after = range_after(ranges_, index);
  const bool joins_before = after != ranges_.begin() && std::prev(after)->end == index;
  const bool joins_after = after != ranges_.end() && after->begin == index + 1;
  if (joins_before && joins_after) {
    std::prev(after)->end = after->end;
    ranges_.erase(after);
  } else if (joins_before) {
    std::prev(after)->end = index + 1;
  } else if (joins_after) {
    after->begin = index;
  } else {
    ranges_.insert(after, Range{index, index + 1});
  }
  ++count_;
}

// Rebuilds the gaps from the environment. For example, held indices {0, 3} with next_idx 6 give
// [1,3) and [4,6), and count_ 6 - 2 = 4 - ... that is, count_ = 6 - 2 = 4 is the number of missing
// indices: 1, 2, 4 and 5.
void IndexGaps::assign(const Environment& env) {
  ranges_.clear();
  count_ = std::uint64_t{env.next_idx()} - env.num_variables();
  if (count_ == 0) return;
  std::vector<std::uint32_t> held;
  held.reserve(env.num_variables());
  for (const auto& entry : env.variables()) held.push_back(entry.first);
  // The sort runs only when needed; indices are usually in ascending order already.
  if (!std::ranges::is_sorted(held)) std::ranges::sort(held);
  std::uint32_t from = 0;
  for (const std::uint32_t index : held) {
    if (index > from) ranges_.push_back(Range{from, index});
    from = index + 1;
  }
  if (env.next_idx() > from) ranges_.push_back(Range{from, env.next_idx()});
}

// ---- VarRef ----

Status VarRef::check() const {
  if (!env_.contains(index_)) return variable_not_existing(index_);
  return {};
}

// Each accessor takes the read lock and returns VariableNotExisting when the index has no
// variable.
Result<std::string> VarRef::name() const {
  return env_.read([&](const Environment& e) -> Result<std::string> {
    OV_ASSIGN(const Variable* v, e.variable(index_));
    return v->name;
  });
}

Result<Vtype> VarRef::vtype() const {
  return env_.read([&](const Environment& e) -> Result<Vtype> {
    OV_ASSIGN(const Variable* v, e.variable(index_));
    return v->vtype;
  });
}

Result<Bounds> VarRef::bounds() const {
  return env_.read([&](const Environment& e) -> Result<Bounds> {
    OV_ASSIGN(const Variable* v, e.variable(index_));
    return v->bounds;
  });
}

// The read returns the counterpart. An empty result sends the call to the write path, and there
// twin_of makes the twin or reports the vtype's error.
Result<VarRef> VarRef::not_() const {
  // Most calls find an existing twin under the read lock; only the creation of
  // a new twin takes the write lock.
  auto found = env_.read([&](const Environment& e) -> Result<std::optional<std::uint32_t>> {
    OV_ASSIGN(const Variable* v, e.variable(index_));
    if (v->vtype == Vtype::Binary && !v->counterpart) return std::optional<std::uint32_t>{};
    return std::optional<std::uint32_t>{v->counterpart};
  });
  OV_TRY(found);
  if (*found && **found != index_) return VarRef(env_, **found);
  // twin_of checks the counterpart again under the write lock. If another thread made the twin
  // between the two locks, that twin is returned and no second one is made.
  OV_ASSIGN(std::uint32_t twin, env_.write([&](Environment& e) { return e.twin_of(index_); }));
  return VarRef(env_, twin);
}

}  // namespace ov::core
