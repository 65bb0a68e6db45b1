#include "serializer/constraint_collection_message.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "serializer/envelope.hpp"
#include "serializer/expression_message.hpp"
#include "serializer/serializer.hpp"
#include "util/parallel.hpp"

namespace ov::ser {
namespace {

using wire::Reader;
using wire::WireType;

// `SerConstraintCollection`: version 1 has `elements` only, version 0 the four
// lists.
struct CollectionField {
  enum : std::uint32_t { elements = 1, lhsides = 1, rhsides = 2, comparators = 3, names = 4 };
};
// `SerConstraint`.
struct ConstraintField {
  enum : std::uint32_t { lhs = 1, rhs = 2, cmp = 3, name = 4 };
};

// One `elements` entry, its left-hand side (never empty: a nested payload
// starts with its marker) written in place.
template <typename Sink>
void emit_element(Sink& out, const ExpressionMessageV1& lhs, const core::Constraint& c,
                  std::string_view name) {
  out.delimited(CollectionField::elements, [&](auto& o) {
    nested_field_with(o, ConstraintField::lhs,
                      [&](auto& e) { emit_expression_message_v1(e, lhs); });
    if (!core::is_zero(c.rhs)) o.double_field(ConstraintField::rhs, c.rhs);
    if (const std::uint32_t cmp = comparator_wire_number(c.comparator); cmp != 0)
      o.varint_field(ConstraintField::cmp, cmp);
    if (!name.empty()) o.string_field(ConstraintField::name, name);
  });
}

struct Element {
  wire::ByteView lhs;
  double rhs = 0.0;
  std::uint32_t cmp = 0;
  std::string_view name;
};

// The name an element carries for "none given".
constexpr std::string_view kNoName = "<NN>";

// Decodes the left-hand side (nested payload), maps the comparator number and
// builds the constraint under `name` (a generated one for none). `locked` is
// env's environment under the read lock the caller holds.
Result<core::Constraint> build_constraint(const core::SharedEnvironment& env,
                                          const core::Environment& locked,
                                          ExpressionMessage& scratch, const Element& e,
                                          std::optional<std::string> name) {
  OV_ASSIGN(core::Expression expr, decode_nested_expression(e.lhs, env, scratch, &locked));
  static constexpr core::Comparator kByWire[] = {core::Comparator::Le, core::Comparator::Eq,
                                                 core::Comparator::Ge};
  if (e.cmp > 2) {
    return CoreError(ErrorKind::Decoding, "undefined comparator '" + std::to_string(e.cmp) + "'");
  }
  return core::Constraint::new_(std::move(expr), e.rhs, kByWire[e.cmp], std::move(name));
}

// Builds the element's constraint and stores it in `cc`, a repeated name
// taking the earlier one's place.
Status add_decoded_constraint(core::ConstraintCollection& cc, const core::SharedEnvironment& env,
                              const core::Environment& locked, ExpressionMessage& scratch,
                              const Element& e) {
  std::optional<std::string> given;
  if (e.name != kNoName) given.emplace(e.name);
  OV_ASSIGN(core::Constraint c, build_constraint(env, locked, scratch, e, std::move(given)));
  // One lookup: the constraint stays in `c` when its name is taken.
  auto [it, added] = cc.data.try_emplace(c.name, std::move(c));
  if (!added) it.value() = std::move(c);
  return {};
}

// Reads every element of a version-1 message from where `r` stands, handing
// each to `on_element`; false on a wire error (kept in `r`) or when
// `on_element` says stop, `r` then standing after that element.
template <typename OnElement>
bool read_elements(Reader& r, OnElement&& on_element) {
  return r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    if (field != CollectionField::elements) return r.skip_field(field, wt);
    Element e;
    auto in = [&](bool ok, const char* name) { return ok || r.context("SerConstraint", name); };
    const bool ok = r.read_message(wt, [&](std::uint32_t f, WireType ft) -> bool {
      switch (f) {
        case ConstraintField::lhs: return in(r.read_bytes(ft, e.lhs), "lhs");
        case ConstraintField::rhs: return in(r.read_double(ft, e.rhs), "rhs");
        case ConstraintField::cmp: return in(r.read_uint32(ft, e.cmp), "cmp");
        case ConstraintField::name: return in(r.read_string(ft, e.name), "name");
        default: return r.skip_field(f, ft);
      }
    });
    if (!ok) return r.context("SerConstraintCollection", "elements");
    return on_element(e);
  });
}

// Room for the constraints of a version-1 message: its elements of three
// bytes at least, the size of a name field of one letter, since an element
// without a name is refused. Each takes five bytes with its key and length,
// so the room never exceeds what a message of this size that decodes would
// fill. Only keys and lengths are read; a wire error ends the count and is
// left for the reading pass to report.
std::size_t constraint_room(wire::ByteView bytes) {
  std::size_t room = 0;
  Reader r(bytes);
  r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    wire::ByteView element;
    if (field != CollectionField::elements || wt != WireType::LengthDelimited)
      return r.skip_field(field, wt);
    if (!r.read_bytes(wt, element)) return false;
    room += element.size() >= 3;
    return true;
  });
  return room;
}

// From this many elements on (as constraint_room counts them) a message is
// read whole first and its constraints built on several threads; below, one
// thread reads and builds in one pass.
constexpr std::size_t kRowsInRanges = std::size_t{1} << 14;
// The fewest elements a thread of its own is started for.
constexpr std::size_t kRowsPerThread = std::size_t{1} << 12;

using Entry = core::ConstraintCollection::Map::value_type;

// A handle to no environment, as a move leaves one: copying it touches no
// reference count. The slots and the left-hand sides built on the threads
// hold it until the environment is set.
core::SharedEnvironment empty_handle(const core::SharedEnvironment& env) {
  core::SharedEnvironment handle = env;
  [[maybe_unused]] const core::SharedEnvironment taken = std::move(handle);
  return handle;
}

// Makes `slots` n long, for the threads to build their entries in: a vector
// cannot grow on several threads at once. Each new one holds an empty handle
// and no terms, so making it allocates nothing and overwriting it releases
// nothing.
void resize_slots(std::vector<Entry>& slots, std::size_t n, const core::SharedEnvironment& env) {
  const Entry empty{std::string(), core::Constraint{core::Expression(empty_handle(env)), 0.0,
                                                    core::Comparator::Le, {}, false}};
  slots.resize(n, empty);
}

// What one range of elements leaves beside its entries: it stops at its
// first error.
struct RangeOutcome {
  std::vector<std::size_t> unnamed;  // elements that await a generated name
  Status error;
};

// The elements' constraints built on several threads, each taking a range of
// consecutive elements, then stored in element order on this one: the result
// and the error reported (the first in element order) are those of building
// one element after the other. Generated names are drawn here, in element
// order, so they follow the elements as they would on one thread.
Result<core::ConstraintCollection> build_in_ranges(const std::vector<Element>& elements,
                                                   std::vector<Entry> entries,
                                                   const core::SharedEnvironment& env) {
  const std::size_t n = elements.size();
  const std::size_t ranges =
      std::min(util::core_count(), std::max<std::size_t>(1, n / kRowsPerThread));
  const std::size_t per = std::max<std::size_t>(1, (n + ranges - 1) / ranges);
  resize_slots(entries, n, env);  // the room counted may fall short of the elements read
  std::vector<std::uint32_t> hashes(n);
  std::vector<RangeOutcome> outcomes(ranges);
  core::ConstraintCollection cc;
  const core::ConstraintCollection::Map& map = cc.data;  // its hasher, read by every thread
  // The first range that failed: the ranges after it stop, their work unused.
  std::atomic<std::size_t> failed{ranges};
  // Copies of one handle made on several threads at once contend for its
  // reference count, which held every thread to the pace of one: the threads
  // build each left-hand side on an empty handle, and the environment is set
  // below on this thread.
  const core::SharedEnvironment unbound = empty_handle(env);
  // One read lock for every left-hand side's index check; the threads read
  // the environment under it.
  env.read([&](const core::Environment& locked) {
    util::run_in_ranges(n, per, ranges, [&](std::size_t begin, std::size_t end) {
      const std::size_t slot = begin / per;
      RangeOutcome& out = outcomes[slot];
      ExpressionMessage scratch;
      for (std::size_t i = begin; i < end && failed.load(std::memory_order_relaxed) > slot; ++i) {
        const Element& e = elements[i];
        const bool unnamed = e.name == kNoName;
        // An unnamed element is built under a valid stand-in, named later.
        Result<core::Constraint> c =
            build_constraint(unbound, locked, scratch, e, std::string(unnamed ? "c" : e.name));
        if (!c.ok()) {
          out.error = std::move(c).error();
          std::size_t seen = failed.load(std::memory_order_relaxed);
          while (slot < seen && !failed.compare_exchange_weak(seen, slot)) {
          }
          return;
        }
        if (unnamed) out.unnamed.push_back(i);
        auto& [key, value] = entries[i];
        value = std::move(c).value();
        key = value.name;
        hashes[i] = map.key_hash(key);
      }
    });
  });
  for (RangeOutcome& range : outcomes) {
    for (const std::size_t i : range.unnamed) {
      auto& [key, c] = entries[i];
      c.name = core::next_generated_constraint_name();
      c.auto_name = true;
      key = c.name;
      hashes[i] = map.key_hash(key);
    }
    // Every range before it built all of its elements.
    if (!range.error.ok()) return std::move(range.error).error();
  }
  for (Entry& entry : entries) entry.second.lhs.envidx = env;
  cc.data.append_hashed(std::move(entries), hashes);
  return cc;
}

// A large message: every element read first, a wire error anywhere coming
// before any element's own error, then built in ranges. The slots for the
// entries are made on a second thread meanwhile.
Result<core::ConstraintCollection> decode_in_ranges(wire::ByteView bytes,
                                                    const core::SharedEnvironment& env,
                                                    std::size_t room) {
  std::vector<Element> elements;
  std::vector<Entry> entries;
  Reader r(bytes);
  bool read = false;
  // Taken on this thread: a large block taken on another lands in that
  // thread's allocator arena and stays with it after the collection is freed.
  entries.reserve(room);
  util::run_in_ranges(2, 1, 2, [&](std::size_t begin, std::size_t) {
    if (begin == 1) {
      resize_slots(entries, room, env);
      return;
    }
    elements.reserve(room);
    read = read_elements(r, [&](const Element& e) {
      elements.push_back(e);
      return true;
    });
  });
  if (!read) return CoreError::from_decode(r.take_error());
  return build_in_ranges(elements, std::move(entries), env);
}

// Appends every element, each to the buffer `target()` returns at its turn.
// One expression message and the lengths' storage serve every constraint:
// nothing is allocated per constraint, and each left-hand side is built once.
template <typename Target>
void write_elements(const core::ConstraintCollection& cc, const core::SharedEnvironment* twin_free,
                    Target&& target) {
  std::vector<std::size_t> lengths;
  ExpressionMessageV1 lhs;
  // Each constraint under its key: a stored name that differs from its key
  // (left by an assignment) would let a reader merge two constraints.
  for (const auto& entry : cc) {
    const auto& key = entry.first;
    const core::Constraint& c = entry.second;
    build_expression_message_v1(c.lhs, lhs, twin_free);
    wire::encode_append(target(), lengths, [&](auto& sink) { emit_element(sink, lhs, c, key); });
  }
}

}  // namespace

Status check_collection_variables(const core::ConstraintCollection& cc) {
  for (auto it = cc.begin(); it != cc.end();) {
    const core::SharedEnvironment& env = it->second.lhs.envidx;
    OV_TRY(core::check_same_env(env, cc.begin()->second.lhs.envidx));
    OV_TRY(env.read([&](const core::Environment&) -> Status {
      for (; it != cc.end() && it->second.lhs.envidx.same_as(env); ++it) {
        OV_TRY(it->second.lhs.check_variables_held());
      }
      return {};
    }));
  }
  return {};
}

std::uint32_t comparator_wire_number(core::Comparator c) {
  switch (c) {
    case core::Comparator::Le: return 0;
    case core::Comparator::Eq: return 1;
    case core::Comparator::Ge: return 2;
  }
  return 0;
}

wire::Bytes encode_constraint_collection_v1(const core::ConstraintCollection& cc,
                                            const core::SharedEnvironment* twin_free) {
  wire::Bytes out;
  write_elements(cc, twin_free, [&]() -> wire::Bytes& { return out; });
  return out;
}

std::vector<wire::Bytes> encode_constraint_collection_pieces_v1(
    const core::ConstraintCollection& cc, const core::SharedEnvironment* twin_free) {
  // A new piece once less than a sixteenth of the current one is left: an
  // element larger than that grows its piece, copying it once.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<wire::Bytes> pieces;
  write_elements(cc, twin_free, [&]() -> wire::Bytes& {
    if (pieces.empty() || pieces.back().capacity() - pieces.back().size() < kPiece / 16) {
      pieces.emplace_back().reserve(kPiece);
    }
    return pieces.back();
  });
  return pieces;
}

Result<core::ConstraintCollection> decode_constraint_collection_v1(wire::ByteView bytes,
                                                                   core::SharedEnvironment env) {
  const std::size_t room = constraint_room(bytes);
  if (room >= kRowsInRanges) return decode_in_ranges(bytes, env, room);
  // One pass reads and builds; growing instead of making room first moved
  // every constraint repeatedly.
  core::ConstraintCollection cc;
  cc.reserve(room);
  Status built;
  ExpressionMessage scratch;
  Reader r(bytes);
  bool read = false;
  // One read lock for every left-hand side's index check.
  env.read([&](const core::Environment& locked) {
    read = read_elements(r, [&](const Element& e) {
      built = add_decoded_constraint(cc, env, locked, scratch, e);
      return built.ok();
    });
  });
  if (!built.ok()) {
    // A wire error anywhere in the message comes before the element's own
    // error: the rest is read through, building nothing.
    if (!read_elements(r, [](const Element&) { return true; }))
      return CoreError::from_decode(r.take_error());
    return built.error();
  }
  if (!read) return CoreError::from_decode(r.take_error());
  return cc;
}

Result<core::ConstraintCollection> decode_constraint_collection_v0(wire::ByteView bytes,
                                                                   core::SharedEnvironment env) {
  std::vector<wire::ByteView> lhsides;
  std::vector<double> rhsides;
  std::vector<std::uint32_t> comparators;
  std::vector<std::string_view> names;
  Reader r(bytes);
  auto in = [&](bool ok, const char* field) {
    return ok || r.context("SerConstraintCollection", field);
  };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case CollectionField::lhsides: return in(r.read_repeated_bytes(wt, lhsides), "lhsides");
      case CollectionField::rhsides: return in(r.read_repeated_double(wt, rhsides), "rhsides");
      case CollectionField::comparators:
        return in(r.read_repeated_uint32(wt, comparators), "comparators");
      case CollectionField::names: return in(r.read_repeated_string(wt, names), "names");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());

  core::ConstraintCollection cc;
  const std::size_t n =
      std::min({lhsides.size(), rhsides.size(), comparators.size(), names.size()});
  ExpressionMessage scratch;
  OV_TRY(env.read([&](const core::Environment& locked) -> Status {
    for (std::size_t i = 0; i < n; ++i) {
      OV_TRY(add_decoded_constraint(cc, env, locked, scratch,
                                    Element{lhsides[i], rhsides[i], comparators[i], names[i]}));
    }
    return {};
  }));
  return cc;
}

}  // namespace ov::ser
