#include "core/constraint.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>

#include "util/float_text.hpp"
#include "util/lower_case.hpp"
#include "util/utf8.hpp"

namespace ov::core {
namespace {

bool is_alphabetic(UChar32 c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool starts_with_ascii_ci(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool is_ascii(unsigned char c) { return c < 0x80; }

// Whether the full lower-case form begins with "inf" or "nan".
bool lower_form_starts_with_inf_or_nan(std::string_view name) {
  // ASCII lower-cases to ASCII without context, so an ASCII head decides alone.
  if (name.size() >= 3 && is_ascii(name[0]) && is_ascii(name[1]) && is_ascii(name[2]))
    return starts_with_ascii_ci(name, "inf") || starts_with_ascii_ci(name, "nan");
  const std::string lower = util::full_lower_case(name);
  return starts_with_ascii_ci(lower, "inf") || starts_with_ascii_ci(lower, "nan");
}

std::atomic<std::uint64_t> g_generated_names{0};

// What the last unnamed add on this thread learnt: when `owner` holds `size`
// constraints, every "c{n}" with size <= n < next is taken. Any removal,
// assignment or destruction of any collection, on any thread, moves the
// epoch on and so voids it; adds only take more names and change the size.
struct NameProbe {
  const void* owner = nullptr;
  std::size_t size = 0;
  std::size_t next = 0;
  std::uint64_t epoch = 0;
};
std::atomic<std::uint64_t> g_name_probe_epoch{1};
thread_local NameProbe t_name_probe;

void forget_name_probes() { g_name_probe_epoch.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

Status validate_constraint_name(std::optional<std::string_view> name) {
  if (!name) return {};
  const std::string_view s = *name;
  if (s.empty()) return CoreError(ErrorKind::ConstraintNameInvalid, "constraint names cannot be empty strings");

  // Malformed UTF-8 decodes to U+FFFD, which is no letter, and the error
  // shows it in place of the bad bytes.
  const char32_t first = util::decode_utf8(s, 0).scalar;
  if (!is_alphabetic(static_cast<UChar32>(first))) {
    std::string text = "constraint names must start with an alphabetical character, is ";
    util::append_utf8(text, first);
    return CoreError(ErrorKind::ConstraintNameInvalid, std::move(text));
  }
  if (lower_form_starts_with_inf_or_nan(s))
    return CoreError(ErrorKind::ConstraintNameInvalid, "constraint names cannot start with one of 'inf, nan', is " +
                        std::string(s));
  return {};
}

namespace {
// "c{n}"; built by appending, as `"c" + std::to_string(n)` trips a false
// -Wrestrict in g++ 12.
std::string c_name(std::uint64_t n) {
  std::string name = "c";
  name += std::to_string(n);
  return name;
}
}  // namespace

std::string next_generated_constraint_name() {
  return c_name(g_generated_names.fetch_add(1, std::memory_order_relaxed));
}

Result<Constraint> Constraint::new_(Expression lhs, double rhs, Comparator comparator,
                                    std::optional<std::string> name) {
  OV_TRY(validate_constraint_name(name));
  const double offset = lhs.offset;
  // 0.0, not offset - offset: an infinite or NaN constant moves whole.
  lhs.offset = 0.0;
  Constraint c{std::move(lhs), rhs - offset, comparator, {}, false};
  if (name) {
    c.name = std::move(*name);
  } else {
    c.name = next_generated_constraint_name();
    c.auto_name = true;
  }
  return c;
}

void Constraint::append_debug_text(std::string& out) const {
  out += "Constraint { lhs: ";
  lhs.append_debug_text(out);
  out += ", rhs: ";
  util::append_debug_text(out, rhs);
  out += ", comparator: ";
  out += comparator_name(comparator);
  out += ", name: ";
  out += debug_quote(name);
  out += ", auto_name: ";
  out += auto_name ? "true" : "false";
  out += " }";
}

Result<std::string> ConstraintCollection::add(Constraint constraint,
                                              std::optional<std::string> name) {
  std::string key;
  std::optional<std::size_t> generated;  // n of the "c{n}" chosen here
  if (name) {
    key = std::move(*name);
  } else if (constraint.auto_name) {
    // After removals (or names given as "c{n}") the count may be taken: an
    // unnamed add moves on rather than fail on a name nobody chose.
    const std::size_t size = data.size();
    const NameProbe& probe = t_name_probe;
    std::size_t n = size;
    if (probe.owner == this && probe.size == size &&
        probe.epoch == g_name_probe_epoch.load(std::memory_order_relaxed))
      n = std::max(n, probe.next);
    key = c_name(n);
    while (data.contains(key)) key = c_name(++n);
    generated = n;
  } else {
    key = constraint.name;
  }
  if (data.contains(key)) return CoreError(ErrorKind::DuplicateConstraintName, key);
  OV_TRY(validate_constraint_name(key));
  constraint.name = key;
  constraint.auto_name = false;
  data.emplace(key, std::move(constraint));
  if (generated) {
    t_name_probe = NameProbe{this, data.size(), *generated + 1,
                             g_name_probe_epoch.load(std::memory_order_relaxed)};
  }
  return key;
}

Result<std::vector<std::string>> ConstraintCollection::extend(ConstraintCollection other,
                                                              std::optional<std::string> prefix) {
  std::vector<std::string> names;
  names.reserve(other.size());
  for (auto it = other.data.begin(); it != other.data.end(); ++it) {
    std::string key = prefix ? *prefix + it->first : it->first;
    OV_ASSIGN(std::string stored, add(std::move(it.value()), std::move(key)));
    names.push_back(std::move(stored));
  }
  return names;
}

ConstraintCollection::ConstraintCollection(ConstraintCollection&& other) noexcept(
    std::is_nothrow_move_constructible_v<Map>)
    : data(std::move(other.data)) {
  forget_name_probes();
}

ConstraintCollection& ConstraintCollection::operator=(const ConstraintCollection& other) {
  data = other.data;
  forget_name_probes();
  return *this;
}

ConstraintCollection& ConstraintCollection::operator=(ConstraintCollection&& other) noexcept(
    std::is_nothrow_move_assignable_v<Map>) {
  data = std::move(other.data);
  forget_name_probes();
  return *this;
}

ConstraintCollection::~ConstraintCollection() { forget_name_probes(); }

Status ConstraintCollection::remove(std::string_view name) {
  if (!data.shift_remove(name)) return CoreError(ErrorKind::NoConstraintForKey, std::string(name));
  forget_name_probes();
  return {};
}

void ConstraintCollection::remove_first(std::size_t count) {
  if (count > data.size())
    fault("removing " + std::to_string(count) + " constraints of " + std::to_string(data.size()));
  if (count == 0) return;
  forget_name_probes();
  // Removing the first entry moves none of the others (the map then starts
  // one slot later), so the rest keep their places and nothing is rehashed.
  for (std::size_t i = 0; i < count; ++i) data.shift_remove_position(0);
}

std::optional<std::size_t> ConstraintCollection::index_of(std::string_view name) const {
  const auto pos = data.index_of(name);
  if (pos < 0) return std::nullopt;
  return static_cast<std::size_t>(pos);
}

const std::pair<std::string, Constraint>& ConstraintCollection::at_position(
    std::size_t position) const {
  if (position >= data.size())
    fault("constraint position " + std::to_string(position) + " past the end of " +
          std::to_string(data.size()));
  return data.at_position(position);
}

void ConstraintCollection::append_debug_text(std::string& out) const {
  out += '{';
  bool first = true;
  for (const auto& [name, constraint] : data) {
    if (!first) out += ", ";
    first = false;
    out += debug_quote(name);
    out += ": ";
    constraint.append_debug_text(out);
  }
  out += '}';
}

}  // namespace ov::core
