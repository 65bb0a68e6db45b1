#include "serializer/environment_message.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "util/parallel.hpp"

namespace ov::ser {
namespace {

using core::Bound;
using core::Bounds;
using core::Environment;
using core::LazyBound;
using core::LazyBounds;
using core::Variable;
using core::Vtype;
using wire::Reader;
using wire::WireType;

// Field numbers of both versions; 19, 20 and 22 are version 0 only, 23 and 24
// version 1 only.
struct EnvironmentField {
  enum : std::uint32_t {
    varcount = 2,
    binary = 3,
    spin = 4,
    integer = 5,
    real = 6,
    binary_names = 7,
    spin_names = 8,
    integer_names = 9,
    real_names = 10,
    integer_bounds_has_lower = 11,
    integer_bounds_has_upper = 12,
    integer_bounds_lower = 13,
    integer_bounds_upper = 14,
    real_bounds_has_lower = 15,
    real_bounds_has_upper = 16,
    real_bounds_lower = 17,
    real_bounds_upper = 18,
    variables_len = 19,
    ghosts = 20,
    inverted_binary = 21,
    inverted_binary_names = 22,
    binary_is_inverted = 23,
    next_idx = 24,
  };
};

// ---- writing (version 1) ----

void push_side(const Bound& b, std::vector<std::uint8_t>& has, std::vector<double>& values) {
  has.push_back(b.is_value() ? 1 : 0);
  if (b.is_value()) values.push_back(b.value);
}

template <typename Sink>
void emit_environment(Sink& out, const EnvironmentMessageV1& m) {
  if (m.varcount != 0) out.varint_field(EnvironmentField::varcount, m.varcount);
  out.packed_u32(EnvironmentField::binary, m.binary);
  out.packed_u32(EnvironmentField::spin, m.spin);
  out.packed_u32(EnvironmentField::integer, m.integer);
  out.packed_u32(EnvironmentField::real, m.real);
  out.strings(EnvironmentField::binary_names, m.binary_names);
  out.strings(EnvironmentField::spin_names, m.spin_names);
  out.strings(EnvironmentField::integer_names, m.integer_names);
  out.strings(EnvironmentField::real_names, m.real_names);
  out.packed_flags(EnvironmentField::integer_bounds_has_lower, m.integer_bounds_has_lower);
  out.packed_flags(EnvironmentField::integer_bounds_has_upper, m.integer_bounds_has_upper);
  out.packed_f64(EnvironmentField::integer_bounds_lower, m.integer_bounds_lower);
  out.packed_f64(EnvironmentField::integer_bounds_upper, m.integer_bounds_upper);
  out.packed_flags(EnvironmentField::real_bounds_has_lower, m.real_bounds_has_lower);
  out.packed_flags(EnvironmentField::real_bounds_has_upper, m.real_bounds_has_upper);
  out.packed_f64(EnvironmentField::real_bounds_lower, m.real_bounds_lower);
  out.packed_f64(EnvironmentField::real_bounds_upper, m.real_bounds_upper);
  out.packed_u32(EnvironmentField::inverted_binary, m.inverted_binary);
  out.packed_flags(EnvironmentField::binary_is_inverted, m.binary_is_inverted);
  if (m.next_idx) out.varint_field(EnvironmentField::next_idx, *m.next_idx);
}

// ---- reading (both versions) ----

// One record with the fields of both versions.
struct EnvironmentRecord {
  std::uint32_t varcount = 0;
  std::uint64_t variables_len = 0;  // version 0 only
  std::vector<std::uint32_t> binary, spin, integer, real;
  // Views into the message bytes, valid while those bytes live.
  std::vector<std::string_view> binary_names, spin_names, integer_names, real_names;
  std::vector<bool> integer_bounds_has_lower, integer_bounds_has_upper;
  std::vector<double> integer_bounds_lower, integer_bounds_upper;
  std::vector<bool> real_bounds_has_lower, real_bounds_has_upper;
  std::vector<double> real_bounds_lower, real_bounds_upper;
  std::vector<std::uint32_t> ghosts;                    // version 0 only
  std::vector<std::uint32_t> inverted_binary;           // v0: the variables; v1: the twins
  std::vector<std::string_view> inverted_binary_names;  // version 0 only
  std::vector<bool> binary_is_inverted;                 // version 1 only
  std::optional<std::uint32_t> next_idx;                // version 1 only
};

CoreError too_few(const char* list, const char* of) {
  return CoreError(ErrorKind::Decoding,
                   std::string("SerEnvironment.") + list + " holds fewer entries than " + of + " needs");
}

// One variable as the message carries it, without its bounds: a large
// message keeps an entry per variable from the pass to the fills, so it is
// kept small. A twin's name is its Binary's name behind '~', spelt out only
// where it is stored.
struct Entry {
  std::string_view name;
  std::uint32_t index;
  std::uint32_t counterpart;
  Vtype vtype;
  bool has_counterpart;
  bool twin;

  Entry(std::string_view name, std::uint32_t index, Vtype vtype,
        std::optional<std::uint32_t> counterpart, bool twin = false)
      : name(name),
        index(index),
        counterpart(counterpart.value_or(0)),
        vtype(vtype),
        has_counterpart(counterpart.has_value()),
        twin(twin) {}

  std::optional<std::uint32_t> partner() const {
    return has_counterpart ? std::optional<std::uint32_t>(counterpart) : std::nullopt;
  }
  std::string full_name() const {
    if (!twin) return std::string(name);
    std::string out;
    out.reserve(name.size() + 1);
    out += '~';
    out += name;
    return out;
  }
};

// Only these vtypes carry bounds of their own; the others have their defaults.
bool carries_bounds(Vtype vtype) { return vtype == Vtype::Integer || vtype == Vtype::Real; }

// The two tables of the environment being rebuilt, refusing repeated indices
// and names so that they always agree.
//
// Immediate (version 0, which looks names up while entering, and small
// environments): each entry goes into both tables at once, and `fill` has
// nothing left to do.
// Collecting (large version-1 environments): `enter` only records the
// entries, and `fill` builds each table from them on a thread of its own. The
// error is the one entering them one by one gives: the first entry whose
// name or index is taken, its name checked first.
class Tables {
 public:
  Tables(std::size_t expected, bool collect) : collect_(collect) {
    if (collect_) {
      entries_.reserve(expected);
    } else {
      variables_.reserve(expected);
      names_.reserve(expected);
    }
  }

  Status enter(const Entry& e, const Bounds& bounds) {
    largest_ = largest_ ? std::max(*largest_, e.index) : e.index;
    if (collect_) {
      entries_.push_back(e);
      if (carries_bounds(e.vtype)) bounds_.push_back(bounds);
      return {};
    }
    // One hash probe per table: a failed insertion is the repetition. The
    // tables are dropped on any error, so a half-entered variable never escapes.
    if (!add_name(names_, e)) return name_repeated(e);
    if (!add_variable(variables_, e, bounds)) return index_repeated(e);
    return {};
  }

  // Immediate mode only: lookups among the variables entered so far.
  std::optional<std::uint32_t> index_of(std::string_view name) const {
    const std::uint32_t* idx = names_.find_ptr(name);
    return idx ? std::optional<std::uint32_t>(*idx) : std::nullopt;
  }
  Variable* variable(std::uint32_t index) { return variables_.find_ptr(index); }

  // Builds the tables from the collected entries; the first repetition, if any.
  Status fill() {
    if (!collect_) return {};
    const std::span<const Entry> all(entries_);
    const std::size_t n = all.size();
    std::size_t name_at = n, index_at = n;
    // Sized here: a large block taken on a thread of its own lands in that
    // thread's allocator arena and stays with it after the tables are freed,
    // so that repeated decodes would keep a copy in arena after arena.
    variables_.reserve(n);
    names_.reserve(n);
    util::run_in_ranges(2, 1, 2, [&](std::size_t begin, std::size_t end) {
      for (std::size_t table = begin; table < end; ++table) {
        // Each thread grows a table held on its own stack: side by side in
        // this object, the two tables' growing ends would share cache lines
        // and every insertion would pull the line from the other core.
        if (table == 0) {
          Environment::VariableMap variables = std::move(variables_);
          index_at = fill_variables(variables, all, bounds_);
          variables_ = std::move(variables);
        } else {
          Environment::NameMap names = std::move(names_);
          name_at = fill_names(names, all);
          names_ = std::move(names);
        }
      }
    });
    if (name_at < n && name_at <= index_at) return name_repeated(all[name_at]);
    if (index_at < n) return index_repeated(all[index_at]);
    return {};
  }

  // The next index: the carried one raised past every index entered.
  Result<std::uint32_t> next_index(std::optional<std::uint32_t> carried) const {
    if (!largest_) return carried.value_or(0);
    if (carried && *carried > *largest_) return *carried;
    if (*largest_ == std::numeric_limits<std::uint32_t>::max()) {
      return CoreError(ErrorKind::Decoding, "variable index 4294967295 leaves no index for a next variable");
    }
    return *largest_ + 1;
  }

  Environment into_environment(std::uint32_t next_idx) && {
    return Environment::from_parts(std::move(variables_), std::move(names_), next_idx);
  }

 private:
  static bool add_name(Environment::NameMap& names, const Entry& e) {
    return e.twin ? names.try_emplace(e.full_name(), e.index).second
                  : names.try_emplace(e.name, e.index).second;
  }
  static bool add_variable(Environment::VariableMap& variables, const Entry& e,
                           const Bounds& bounds) {
    return variables.try_emplace(e.index, Variable{e.full_name(), e.vtype, bounds, e.partner()})
        .second;
  }
  // Each enters `entries` in order into a table sized for them and returns
  // the position of the first repetition, or the count when there is none.
  static std::size_t fill_names(Environment::NameMap& names, std::span<const Entry> entries) {
    for (std::size_t k = 0; k < entries.size(); ++k)
      if (!add_name(names, entries[k])) return k;
    return entries.size();
  }
  // `bounds` holds those of the entries that carry bounds, in their order.
  static std::size_t fill_variables(Environment::VariableMap& variables,
                                    std::span<const Entry> entries,
                                    std::span<const Bounds> bounds) {
    std::size_t next_bounds = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const Entry& e = entries[k];
      const Bounds b =
          carries_bounds(e.vtype) ? bounds[next_bounds++] : core::default_bounds(e.vtype);
      if (!add_variable(variables, e, b)) return k;
    }
    return entries.size();
  }
  static CoreError name_repeated(const Entry& e) {
    return CoreError(ErrorKind::Decoding,
                     "variable name '" + e.full_name() + "' occurs more than once");
  }
  static CoreError index_repeated(const Entry& e) {
    return CoreError(ErrorKind::Decoding,
                     "variable index " + std::to_string(e.index) + " occurs more than once");
  }

  bool collect_;
  std::vector<Entry> entries_;
  std::vector<Bounds> bounds_;
  Environment::VariableMap variables_;
  Environment::NameMap names_;
  std::optional<std::uint32_t> largest_;
};

struct Group {
  const char* index_field;
  const char* names_field;
  const std::vector<std::uint32_t>& indices;
  const std::vector<std::string_view>& names;
};

Status check_names(const Group& g) {
  if (g.names.size() < g.indices.size()) return too_few(g.names_field, g.index_field);
  return {};
}

// Integer and Real: one has-flag per side and variable, one value per true flag.
struct BoundedGroup {
  Group group;
  Vtype vtype;
  const char* has_lower_field;
  const char* has_upper_field;
  const char* lower_field;
  const char* upper_field;
  const std::vector<bool>& has_lower;
  const std::vector<bool>& has_upper;
  const std::vector<double>& lower;
  const std::vector<double>& upper;
};

Status enter_bounded(Tables& t, const BoundedGroup& b) {
  const std::size_t n = b.group.indices.size();
  OV_TRY(check_names(b.group));
  if (b.has_lower.size() < n) return too_few(b.has_lower_field, b.group.index_field);
  if (b.has_upper.size() < n) return too_few(b.has_upper_field, b.group.index_field);
  std::size_t next_lower = 0, next_upper = 0;
  for (std::size_t k = 0; k < n; ++k) {
    LazyBounds lazy{LazyBound::unlimited(), LazyBound::unlimited()};
    if (b.has_lower[k]) {
      if (next_lower >= b.lower.size()) return too_few(b.lower_field, b.has_lower_field);
      lazy.lower = LazyBound::of(b.lower[next_lower++]);
    }
    if (b.has_upper[k]) {
      if (next_upper >= b.upper.size()) return too_few(b.upper_field, b.has_upper_field);
      lazy.upper = LazyBound::of(b.upper[next_upper++]);
    }
    // The writer only carries bounds the vtype accepts: anything else is a
    // malformed message, reported as such.
    auto bounds = LazyBounds::resolve(lazy, b.vtype);
    if (!bounds.ok()) {
      return CoreError(ErrorKind::Decoding,
                       "variable '" + std::string(b.group.names[k]) + "': " + bounds.error().display());
    }
    OV_TRY(t.enter({b.group.names[k], b.group.indices[k], b.vtype, std::nullopt}, *bounds));
  }
  return {};
}

Status enter_plain(Tables& t, const Group& g, Vtype vtype) {
  OV_TRY(check_names(g));
  const Bounds bounds = core::default_bounds(vtype);
  for (std::size_t k = 0; k < g.indices.size(); ++k) {
    OV_TRY(t.enter({g.names[k], g.indices[k], vtype, std::nullopt}, bounds));
  }
  return {};
}

// Version 1: a Binary variable flagged in binary_is_inverted brings its twin
// "~name" with the next index of inverted_binary.
Status enter_binary_v1(Tables& t, const EnvironmentRecord& f) {
  const Group g{"binary", "binary_names", f.binary, f.binary_names};
  OV_TRY(check_names(g));
  const auto& flags = f.binary_is_inverted;
  if (!flags.empty() && flags.size() < f.binary.size())
    return too_few("binary_is_inverted", "binary");
  const Bounds bounds = core::default_bounds(Vtype::Binary);
  std::size_t next_twin = 0;
  for (std::size_t k = 0; k < f.binary.size(); ++k) {
    const std::uint32_t index = f.binary[k];
    std::optional<std::uint32_t> counterpart;
    if (!flags.empty() && flags[k]) {
      if (next_twin >= f.inverted_binary.size())
        return too_few("inverted_binary", "binary_is_inverted");
      const std::uint32_t twin = f.inverted_binary[next_twin++];
      counterpart = twin;
      OV_TRY(t.enter({f.binary_names[k], twin, Vtype::InvertedBinary, index, true},
                     core::default_bounds(Vtype::InvertedBinary)));
    }
    OV_TRY(t.enter({f.binary_names[k], index, Vtype::Binary, counterpart}, bounds));
  }
  return {};
}

// Version 0: InvertedBinary variables are a group of their own. An entry "~x"
// is linked both ways to the Binary variable "x" read before it.
Status enter_inverted_v0(Tables& t, const EnvironmentRecord& f) {
  const Group g{"inverted_binary", "inverted_binary_names", f.inverted_binary,
                f.inverted_binary_names};
  OV_TRY(check_names(g));
  const Bounds bounds = core::default_bounds(Vtype::InvertedBinary);
  for (std::size_t k = 0; k < f.inverted_binary.size(); ++k) {
    const std::uint32_t index = f.inverted_binary[k];
    const std::string_view name = f.inverted_binary_names[k];
    std::optional<std::uint32_t> partner;
    if (name.size() > 1 && name.front() == '~') {
      if (auto found = t.index_of(name.substr(1))) {
        const Variable* v = t.variable(*found);
        if (v && v->vtype == Vtype::Binary && !v->counterpart) partner = *found;
      }
    }
    OV_TRY(t.enter({name, index, Vtype::InvertedBinary, partner}, bounds));
    if (partner) t.variable(*partner)->counterpart = index;
  }
  return {};
}

// Parses `SerEnvironment` of the given version (0 or 1); fields outside that
// version's table are skipped.
Result<EnvironmentRecord> parse_environment(wire::ByteView bytes, int version) {
  EnvironmentRecord f;
  Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerEnvironment", field); };
  const bool v1 = version == 1;
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case EnvironmentField::varcount: return in(r.read_uint32(wt, f.varcount), "varcount");
      case EnvironmentField::binary: return in(r.read_repeated_uint32(wt, f.binary), "binary");
      case EnvironmentField::spin: return in(r.read_repeated_uint32(wt, f.spin), "spin");
      case EnvironmentField::integer: return in(r.read_repeated_uint32(wt, f.integer), "integer");
      case EnvironmentField::real: return in(r.read_repeated_uint32(wt, f.real), "real");
      case EnvironmentField::binary_names:
        return in(r.read_repeated_string(wt, f.binary_names), "binary_names");
      case EnvironmentField::spin_names:
        return in(r.read_repeated_string(wt, f.spin_names), "spin_names");
      case EnvironmentField::integer_names:
        return in(r.read_repeated_string(wt, f.integer_names), "integer_names");
      case EnvironmentField::real_names:
        return in(r.read_repeated_string(wt, f.real_names), "real_names");
      case EnvironmentField::integer_bounds_has_lower:
        return in(r.read_repeated_bool(wt, f.integer_bounds_has_lower), "integer_bounds_has_lower");
      case EnvironmentField::integer_bounds_has_upper:
        return in(r.read_repeated_bool(wt, f.integer_bounds_has_upper), "integer_bounds_has_upper");
      case EnvironmentField::integer_bounds_lower:
        return in(r.read_repeated_double(wt, f.integer_bounds_lower), "integer_bounds_lower");
      case EnvironmentField::integer_bounds_upper:
        return in(r.read_repeated_double(wt, f.integer_bounds_upper), "integer_bounds_upper");
      case EnvironmentField::real_bounds_has_lower:
        return in(r.read_repeated_bool(wt, f.real_bounds_has_lower), "real_bounds_has_lower");
      case EnvironmentField::real_bounds_has_upper:
        return in(r.read_repeated_bool(wt, f.real_bounds_has_upper), "real_bounds_has_upper");
      case EnvironmentField::real_bounds_lower:
        return in(r.read_repeated_double(wt, f.real_bounds_lower), "real_bounds_lower");
      case EnvironmentField::real_bounds_upper:
        return in(r.read_repeated_double(wt, f.real_bounds_upper), "real_bounds_upper");
      case EnvironmentField::inverted_binary:
        return in(r.read_repeated_uint32(wt, f.inverted_binary), "inverted_binary");
      default: break;
    }
    if (v1) {
      switch (field) {
        case EnvironmentField::binary_is_inverted:
          return in(r.read_repeated_bool(wt, f.binary_is_inverted), "binary_is_inverted");
        case EnvironmentField::next_idx: {
          std::uint32_t next = 0;
          if (!in(r.read_uint32(wt, next), "next_idx")) return false;
          f.next_idx = next;
          return true;
        }
        default: break;
      }
    } else {
      switch (field) {
        case EnvironmentField::variables_len:
          return in(r.read_uint64(wt, f.variables_len), "variables_len");
        case EnvironmentField::ghosts: return in(r.read_repeated_uint32(wt, f.ghosts), "ghosts");
        case EnvironmentField::inverted_binary_names:
          return in(r.read_repeated_string(wt, f.inverted_binary_names), "inverted_binary_names");
        default: break;
      }
    }
    return r.skip_field(field, wt);
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return f;
}

// Every group in entering order, up to the first malformed entry.
Status enter_groups(Tables& t, const EnvironmentRecord& f, bool v1) {
  if (v1) {
    OV_TRY(enter_binary_v1(t, f));
  } else {
    OV_TRY(enter_plain(t, {"binary", "binary_names", f.binary, f.binary_names}, Vtype::Binary));
    OV_TRY(enter_inverted_v0(t, f));
  }
  OV_TRY(enter_plain(t, {"spin", "spin_names", f.spin, f.spin_names}, Vtype::Spin));
  OV_TRY(enter_bounded(t, {{"integer", "integer_names", f.integer, f.integer_names},
                           Vtype::Integer,
                           "integer_bounds_has_lower",
                           "integer_bounds_has_upper",
                           "integer_bounds_lower",
                           "integer_bounds_upper",
                           f.integer_bounds_has_lower,
                           f.integer_bounds_has_upper,
                           f.integer_bounds_lower,
                           f.integer_bounds_upper}));
  return enter_bounded(t, {{"real", "real_names", f.real, f.real_names},
                           Vtype::Real,
                           "real_bounds_has_lower",
                           "real_bounds_has_upper",
                           "real_bounds_lower",
                           "real_bounds_upper",
                           f.real_bounds_has_lower,
                           f.real_bounds_has_upper,
                           f.real_bounds_lower,
                           f.real_bounds_upper});
}

Result<Environment> rebuild_environment(const EnvironmentRecord& f, int version) {
  const bool v1 = version == 1;
  // The announced count only sizes the tables, never beyond the variables
  // that can be entered: one per index that has a name.
  auto named = [](const auto& indices, const auto& names) {
    return std::min(indices.size(), names.size());
  };
  const std::size_t binaries = named(f.binary, f.binary_names);
  std::size_t carried = binaries + named(f.spin, f.spin_names) +
                        named(f.integer, f.integer_names) + named(f.real, f.real_names);
  carried += v1 ? std::min(f.inverted_binary.size(), binaries)
                : named(f.inverted_binary, f.inverted_binary_names);
  const std::uint64_t announced = v1 ? f.varcount : f.variables_len;
  // Version 1 fills the two tables of a large environment side by side.
  Tables t(static_cast<std::size_t>(std::min<std::uint64_t>(announced, carried)),
           v1 && carried >= kParallelTablesFrom);

  Status entered = enter_groups(t, f, v1);
  // Every entry collected lies before whatever stopped the pass, so a
  // repetition among them is reported first.
  OV_TRY(t.fill());
  OV_TRY(std::move(entered));
  OV_ASSIGN(std::uint32_t next, t.next_index(v1 ? f.next_idx : std::nullopt));
  return std::move(t).into_environment(next);
}

}  // namespace

EnvironmentMessageV1 build_environment_message_v1(const core::Environment& env) {
  EnvironmentMessageV1 m;
  m.varcount = static_cast<std::uint32_t>(env.num_variables());
  m.next_idx = env.next_idx();
  // Count first so that every list is allocated once.
  std::size_t count[core::kVtypeCount] = {};
  for (const auto& [index, var] : env.variables()) ++count[static_cast<int>(var.vtype)];
  const std::size_t binaries = count[static_cast<int>(Vtype::Binary)];
  const std::size_t integers = count[static_cast<int>(Vtype::Integer)];
  const std::size_t reals = count[static_cast<int>(Vtype::Real)];
  m.holds_twins = count[static_cast<int>(Vtype::InvertedBinary)] != 0;
  m.binary.reserve(binaries);
  m.binary_names.reserve(binaries);
  m.binary_is_inverted.reserve(binaries);
  m.inverted_binary.reserve(count[static_cast<int>(Vtype::InvertedBinary)]);
  m.spin.reserve(count[static_cast<int>(Vtype::Spin)]);
  m.spin_names.reserve(count[static_cast<int>(Vtype::Spin)]);
  for (auto* v : {&m.integer_bounds_has_lower, &m.integer_bounds_has_upper}) v->reserve(integers);
  for (auto* v : {&m.real_bounds_has_lower, &m.real_bounds_has_upper}) v->reserve(reals);
  m.integer.reserve(integers);
  m.integer_names.reserve(integers);
  m.real.reserve(reals);
  m.real_names.reserve(reals);
  for (const auto& [index, var] : env.variables()) {
    switch (var.vtype) {
      case Vtype::Binary:
        m.binary.push_back(index);
        m.binary_names.push_back(var.name);
        m.binary_is_inverted.push_back(var.counterpart ? 1 : 0);
        if (var.counterpart) m.inverted_binary.push_back(*var.counterpart);
        break;
      case Vtype::InvertedBinary: break;  // travels with its Binary variable
      case Vtype::Spin:
        m.spin.push_back(index);
        m.spin_names.push_back(var.name);
        break;
      case Vtype::Integer:
        m.integer.push_back(index);
        m.integer_names.push_back(var.name);
        push_side(var.bounds.lower, m.integer_bounds_has_lower, m.integer_bounds_lower);
        push_side(var.bounds.upper, m.integer_bounds_has_upper, m.integer_bounds_upper);
        break;
      case Vtype::Real:
        m.real.push_back(index);
        m.real_names.push_back(var.name);
        push_side(var.bounds.lower, m.real_bounds_has_lower, m.real_bounds_lower);
        push_side(var.bounds.upper, m.real_bounds_has_upper, m.real_bounds_upper);
        break;
    }
  }
  return m;
}

Status check_environment_encodable(const core::Environment& env) {
  for (const auto& [index, var] : env.variables()) {
    if (var.vtype == Vtype::InvertedBinary && !var.counterpart) {
      return CoreError(ErrorKind::InvalidInversion,
                       "inverted binary variable '" + var.name +
                           "' has no binary counterpart and cannot be encoded");
    }
  }
  return {};
}

wire::Bytes write_environment_message_v1(const EnvironmentMessageV1& m) {
  return wire::encode([&](auto& out) { emit_environment(out, m); });
}

wire::Bytes encode_environment_v1(const core::Environment& env) {
  return write_environment_message_v1(build_environment_message_v1(env));
}

Result<core::Environment> decode_environment_v1(wire::ByteView bytes) {
  OV_ASSIGN(EnvironmentRecord fields, parse_environment(bytes, 1));
  return rebuild_environment(fields, 1);
}

Result<core::Environment> decode_environment_v0(wire::ByteView bytes) {
  OV_ASSIGN(EnvironmentRecord fields, parse_environment(bytes, 0));
  return rebuild_environment(fields, 0);
}

}  // namespace ov::ser
