/*
 * Turns the bytes of a SerEnvironment message of version 0 or 1 into a new Environment in two
 * passes. parse_environment reads every field of the chosen version into an EnvironmentFields
 * record. rebuild_environment then enters the variables group by group into a Tables pair: Binary
 * variables first, with their inverted twins, then Spin, Integer and Real. The first refusal from
 * any group ends the rebuild. Tables keeps the index map and the name map in step and tracks the
 * largest index, from which the next index is taken once every group is in.
 */
#include "serializer/environment_reader.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace ov::ser::detail {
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

// Every refusal raised by the rebuild steps below carries ErrorKind::Decoding; a failed parse
// instead gets its error through CoreError::from_decode.
CoreError decoding(std::string text) { return CoreError(ErrorKind::Decoding, std::move(text)); }

// Names the short list and the list whose length it must match. For example,
// too_few("binary_names", "binary") gives "SerEnvironment.binary_names holds fewer entries than
// binary needs".
CoreError too_few(const char* list, const char* of) {
  return decoding(std::string("SerEnvironment.") + list + " holds fewer entries than " + of +
                  " needs");
}

// The two tables of the environment being rebuilt, refusing repeated indices
// and names so that they always agree.
class Tables {
 public:
  // Both maps are reserved up front. rebuild_environment caps the expected count at the number of
  // variables the message carries, so a large announced count cannot force a large reservation.
  explicit Tables(std::size_t expected) {
    variables_.reserve(expected);
    names_.reserve(expected);
  }

  Status enter(std::uint32_t index, std::string name, Vtype vtype, Bounds bounds,
               std::optional<std::uint32_t> counterpart) {
    // One hash probe per table: a failed insertion is the repetition. The
    // tables are dropped on any error, so a half-entered variable never escapes.
    if (!names_.try_emplace(name, index).second) {
      // The name is checked before the index, so a variable repeating both its name and its index
      // is reported by its name.
      return decoding("variable name '" + name + "' occurs more than once");
    }
    if (!variables_.try_emplace(index, Variable{std::move(name), vtype, bounds, counterpart})
             .second) {
      return decoding("variable index " + std::to_string(index) + " occurs more than once");
    }
    // Stays empty until the first successful entry; next_index uses it to place the next variable
    // past every index entered.
    largest_ = largest_ ? std::max(*largest_, index) : index;
    return {};
  }

  std::optional<std::uint32_t> index_of(std::string_view name) const {
    const std::uint32_t* idx = names_.find_ptr(name);
    return idx ? std::optional<std::uint32_t>(*idx) : std::nullopt;
  }
  // Returns a pointer into the map, or null when the index is absent. enter_inverted_v0 uses it to
  // set a Binary's counterpart after its twin is entered.
  Variable* variable(std::uint32_t index) { return variables_.find_ptr(index); }

  // The next index: the carried one raised past every index entered.
  Result<std::uint32_t> next_index(std::optional<std::uint32_t> carried) const {
    // Worked cases: with nothing entered, the result is the carried index or 0. With largest 7 and
    // carried 10 it is 10; with largest 7 and carried 7, 5 or none it is 8.
    if (!largest_) return carried.value_or(0);
    if (carried && *carried > *largest_) return *carried;
    // Reached only when no larger index is carried; since a carried index can never exceed
    // 4294967295, that largest index always leaves no successor.
    if (*largest_ == std::numeric_limits<std::uint32_t>::max()) {
      return decoding("variable index 4294967295 leaves no index for a next variable");
    }
    return *largest_ + 1;
  }

  // Rvalue-qualified because both maps are moved out; the Tables must not be used afterwards.
  Environment into_environment(std::uint32_t next_idx) && {
    return Environment::from_parts(std::move(variables_), std::move(names_), next_idx);
  }

 private:
  Environment::VariableMap variables_;
  Environment::NameMap names_;
  std::optional<std::uint32_t> largest_;
};

// Pairs an index list with its name list, and keeps both field names for error texts; the lists
// stay owned by the EnvironmentFields record.
struct Group {
  const char* index_field;
  const char* names_field;
  const std::vector<std::uint32_t>& indices;
  const std::vector<std::string_view>& names;
};

// Only a shortage of names is refused; surplus names past the last index are never read.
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

// Lower and upper values are consumed in the order of the true flags, each side separately. With
// has_lower [1,0,1] and lower [0,5], variable 0 gets lower 0, variable 1 none and variable 2 lower
// 5. Entries beyond what the flags use are ignored.
Status enter_bounded(Tables& t, const BoundedGroup& b) {
  const std::size_t n = b.group.indices.size();
  OV_TRY(check_names(b.group));
  if (b.has_lower.size() < n) return too_few(b.has_lower_field, b.group.index_field);
  if (b.has_upper.size() < n) return too_few(b.has_upper_field, b.group.index_field);
  std::size_t next_lower = 0, next_upper = 0;
  for (std::size_t k = 0; k < n; ++k) {
    LazyBounds lazy{LazyBound::unlimited(), LazyBound::unlimited()};
    if (b.has_lower[k]) {
      // A true flag with no value left is refused rather than treated as unlimited.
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
    // The error names the variable and keeps the vtype's own explanation after it.
    if (!bounds.ok()) {
      return decoding("variable '" + std::string(b.group.names[k]) +
                      "': " + bounds.error().display());
    }
    OV_TRY(t.enter(b.group.indices[k], std::string(b.group.names[k]), b.vtype, *bounds,
                   std::nullopt));
  }
  return {};
}

// Spin, and Binary in version 0, carry no bounds on the wire, so each variable gets its vtype's
// defaults.
Status enter_plain(Tables& t, const Group& g, Vtype vtype) {
  OV_TRY(check_names(g));
  const Bounds bounds = core::default_bounds(vtype);
  for (std::size_t k = 0; k < g.indices.size(); ++k) {
    OV_TRY(t.enter(g.indices[k], std::string(g.names[k]), vtype, bounds, std::nullopt));
  }
  return {};
}

// Version 1: a Binary variable flagged in binary_is_inverted brings its twin
// "~name" with the next index of inverted_binary.
Status enter_binary_v1(Tables& t, const EnvironmentFields& f) {
  const Group g{"binary", "binary_names", f.binary, f.binary_names};
  OV_TRY(check_names(g));
  const auto& flags = f.binary_is_inverted;
  // An absent binary_is_inverted means no twins at all; a present one needs a flag for every
  // Binary variable.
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
      // Twin indices are taken in order, one per true flag, so the k-th flagged Binary gets the
      // k-th entry of inverted_binary.
      const std::uint32_t twin = f.inverted_binary[next_twin++];
      counterpart = twin;
      std::string twin_name;
      twin_name.reserve(f.binary_names[k].size() + 1);
      twin_name += '~';
      twin_name += f.binary_names[k];
      // The twin is entered before its Binary, so a clash on the twin's name or index is reported
      // first. The twin points to its Binary by index, and the Binary, entered next, points back.
      OV_TRY(t.enter(twin, std::move(twin_name), Vtype::InvertedBinary,
                     core::default_bounds(Vtype::InvertedBinary), index));
    }
    OV_TRY(t.enter(index, std::string(f.binary_names[k]), Vtype::Binary, bounds, counterpart));
  }
  return {};
}

// Version 0: InvertedBinary variables are a group of their own. An entry "~x"
// is linked both ways to the Binary variable "x" read before it.
Status enter_inverted_v0(Tables& t, const EnvironmentFields& f) {
  const Group g{"inverted_binary", "inverted_binary_names", f.inverted_binary,
                f.inverted_binary_names};
  OV_TRY(check_names(g));
  const Bounds bounds = core::default_bounds(Vtype::InvertedBinary);
  for (std::size_t k = 0; k < f.inverted_binary.size(); ++k) {
    const std::uint32_t index = f.inverted_binary[k];
    const std::string_view name = f.inverted_binary_names[k];
    std::optional<std::uint32_t> partner;
    // A bare "~", a name without the prefix, or one whose stripped name is not an unpaired Binary
    // is entered with no counterpart.
    if (name.size() > 1 && name.front() == '~') {
      if (auto found = t.index_of(name.substr(1))) {
        const Variable* v = t.variable(*found);
        if (v && v->vtype == Vtype::Binary && !v->counterpart) partner = *found;
      }
    }
    OV_TRY(t.enter(index, std::string(name), Vtype::InvertedBinary, bounds, partner));
    // The Binary is linked back only once the twin's entry succeeded. It is looked up afresh
    // rather than through v, which was taken before the insertion.
    if (partner) t.variable(*partner)->counterpart = index;
  }
  return {};
}

}  // namespace

// Fields shared by both versions are matched first; only then does the version pick its own
// fields. Every other field number, including one belonging to the other version, is skipped.
Result<EnvironmentFields> parse_environment(wire::ByteView bytes, int version) {
  EnvironmentFields f;
  Reader r(bytes);
  // Attaches the message and field name to a failing read; returning false stops read_all.
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerEnvironment", field); };
  const bool v1 = version == 1;
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case 2: return in(r.read_uint32(wt, f.varcount), "varcount");
      case 3: return in(r.read_repeated_uint32(wt, f.binary), "binary");
      case 4: return in(r.read_repeated_uint32(wt, f.spin), "spin");
      case 5: return in(r.read_repeated_uint32(wt, f.integer), "integer");
      case 6: return in(r.read_repeated_uint32(wt, f.real), "real");
      case 7: return in(r.read_repeated_string(wt, f.binary_names), "binary_names");
      case 8: return in(r.read_repeated_string(wt, f.spin_names), "spin_names");
      case 9: return in(r.read_repeated_string(wt, f.integer_names), "integer_names");
      case 10: return in(r.read_repeated_string(wt, f.real_names), "real_names");
      case 11:
        return in(r.read_repeated_bool(wt, f.integer_bounds_has_lower), "integer_bounds_has_lower");
      case 12:
        return in(r.read_repeated_bool(wt, f.integer_bounds_has_upper), "integer_bounds_has_upper");
      case 13:
        return in(r.read_repeated_double(wt, f.integer_bounds_lower), "integer_bounds_lower");
      case 14:
        return in(r.read_repeated_double(wt, f.integer_bounds_upper), "integer_bounds_upper");
      case 15:
        return in(r.read_repeated_bool(wt, f.real_bounds_has_lower), "real_bounds_has_lower");
      case 16:
        return in(r.read_repeated_bool(wt, f.real_bounds_has_upper), "real_bounds_has_upper");
      case 17: return in(r.read_repeated_double(wt, f.real_bounds_lower), "real_bounds_lower");
      case 18: return in(r.read_repeated_double(wt, f.real_bounds_upper), "real_bounds_upper");
      case 21: return in(r.read_repeated_uint32(wt, f.inverted_binary), "inverted_binary");
      default: break;
    }
    if (v1) {
      switch (field) {
        case 23: return in(r.read_repeated_bool(wt, f.binary_is_inverted), "binary_is_inverted");
        case 24: {
          std::uint32_t next;
          if (!in(r.read_uint32(wt, next), "next_idx")) return false;
          // Kept as an optional so that a message without field 24 is told apart from one carrying
          // 0.
          f.next_idx = next;
          return true;
        }
        default: break;
      }
    } else {
      switch (field) {
        case 19: return in(r.read_uint64(wt, f.variables_len), "variables_len");
        case 20: return in(r.read_repeated_uint32(wt, f.ghosts), "ghosts");
        case 22:
          return in(r.read_repeated_string(wt, f.inverted_binary_names), "inverted_binary_names");
        default: break;
      }
    }
    return r.skip_field(field, wt);
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return f;
}

Result<Environment> rebuild_environment(const EnvironmentFields& f, int version) {
  const bool v1 = version == 1;
  // The announced count only sizes the tables, never beyond what is carried.
  std::size_t carried = f.binary.size() + f.spin.size() + f.integer.size() + f.real.size();
  // In version 1 a twin exists only beside a flagged Binary, so at most one twin per Binary counts
  // toward the reservation.
  carried += v1 ? std::min(f.inverted_binary.size(), f.binary.size()) : f.inverted_binary.size();
  const std::uint64_t announced = v1 ? f.varcount : f.variables_len;
  // For example, a varcount of 4000000000 with three variables carried reserves room for three.
  Tables t(static_cast<std::size_t>(std::min<std::uint64_t>(announced, carried)));

  // In version 0, all Binary variables are entered before the inverted group, because pairing
  // finds each Binary by its name.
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
  OV_TRY(enter_bounded(t, {{"real", "real_names", f.real, f.real_names},
                           Vtype::Real,
                           "real_bounds_has_lower",
                           "real_bounds_has_upper",
                           "real_bounds_lower",
                           "real_bounds_upper",
                           f.real_bounds_has_lower,
                           f.real_bounds_has_upper,
                           f.real_bounds_lower,
                           f.real_bounds_upper}));
  // Version 0 carries no next index, so it becomes one past the largest index entered, or 0 for an
  // empty environment.
  OV_ASSIGN(std::uint32_t next, t.next_index(v1 ? f.next_idx : std::nullopt));
  return std::move(t).into_environment(next);
}

}  // namespace ov::ser::detail
