/*
 * Tests reading and writing environments. encode_environment_v1 writes an Environment as a message
 * grouped by vtype, and decode_environment_v0 and decode_environment_v1 rebuild one. A rebuilt
 * environment gets a new id on every decode but keeps indices, names, bounds, twin links and, in
 * version 1, the next index. Decoding skips fields outside its version and treats varcount only as
 * a sizing hint. It refuses malformed messages, repeated indices or names, refused bounds and an
 * index that leaves no next one, all as Decoding errors. Draft builds well-formed messages of any
 * size for cases to spoil, checking at a size large enough for parallel table filling too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/environment.hpp"
#include "serializer/serializer.hpp"
#include "serializer/environment_message.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::core;
using namespace ov::ser;
using namespace ser_test;
using ov::ErrorKind;

// Wraps two lazy bounds into the optional argument that add_variable takes.
std::optional<LazyBounds> lazy(LazyBound lo, LazyBound up) { return LazyBounds{lo, up}; }

// An environment whose variables sit at the given indices: every index below
// `next` is handed out, then the ones not wanted are removed.
Environment with_indices(std::initializer_list<std::uint32_t> keep, std::uint32_t next) {
  Environment e;
  // The names v0, v1 and so on never clash, so every add succeeds and uses up consecutive indices.
  for (std::uint32_t i = 0; i < next; ++i) {
    std::string name = "v";
    name += std::to_string(i);
    EXPECT_TRUE(e.add_variable(std::move(name), Vtype::Real, std::nullopt).ok());
  }
  // Removing a variable does not give its index back. with_indices({0, 2, 5}, 7), for example,
  // keeps v0, v2 and v5 while the next index stays 7.
  for (std::uint32_t i = 0; i < next; ++i)
    if (std::find(keep.begin(), keep.end(), i) == keep.end()) e.remove_variable(i);
  return e;
}

// Checks the variable stored at idx, and that the name table maps its name back to the same idx.
void expect_var(const Environment& e, std::uint32_t idx, const char* name, Vtype vtype,
                Bounds bounds, std::optional<std::uint32_t> counterpart) {
  SCOPED_TRACE(name);
  const Variable* v = e.find(idx);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->name, name);
  EXPECT_EQ(v->vtype, vtype);
  EXPECT_TRUE(v->bounds == bounds);
  EXPECT_EQ(v->counterpart, counterpart);
  auto named = e.index_of_name(name);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(*named, idx);
}

// The bounds that binary and inverted binary variables carry.
const Bounds kUnit{Bound::of(0), Bound::of(1)};

TEST(SerEnvironmentV1, WriterBytes) {
  struct Case {
    const char* what;
    Environment env;
    const char* bytes;
  };
  Environment binary;
  ASSERT_TRUE(binary.add_variable("x", Vtype::Binary, std::nullopt).ok());
  Environment twin;
  ASSERT_TRUE(twin.add_variable("x", Vtype::Binary, std::nullopt).ok());
  ASSERT_TRUE(twin.twin_of(0).ok());
  Environment integer;
  ASSERT_TRUE(integer.add_variable("n", Vtype::Integer, std::nullopt).ok());
  // Three indices are used up and removed, so r gets index 3 with no lower bound and an upper
  // bound of 2.5.
  Environment real = with_indices({}, 3);
  ASSERT_TRUE(
      real.add_variable("r", Vtype::Real, lazy(LazyBound::unlimited(), LazyBound::of(2.5))).ok());

  const Case cases[] = {
      {"empty", Environment(), "C0 01 00"},
      {"binary", std::move(binary), "10 01 1A 01 00 3A 01 78 BA 01 01 00 C0 01 01"},
      {"twin", std::move(twin), "10 02 1A 01 00 3A 01 78 AA 01 01 01 BA 01 01 01 C0 01 02"},
      {"integer", std::move(integer),
       "10 01 2A 01 00 4A 01 6E 5A 01 01 62 01 00 6A 08 00 00 00 00 00 00 00 00 C0 01 01"},
      {"real", std::move(real),
       "10 01 32 01 03 52 01 72 7A 01 00 82 01 01 01 92 01 08 00 00 00 00 00 00 04 40 C0 01 04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = encode_environment_v1(c.env);
    EXPECT_EQ(to_hex(bytes), to_hex(hex(c.bytes)));
    // The writer's buffer holds exactly the written bytes, with no spare capacity.
    EXPECT_EQ(bytes.capacity(), bytes.size());
  }
}

TEST(SerEnvironmentV1, RoundTripKeepsEverythingButIdentity) {
  Environment e = with_indices({2}, 3);
  ASSERT_TRUE(e.add_variable("x", Vtype::Binary, std::nullopt).ok());  // 3
  ASSERT_TRUE(e.add_variable("s", Vtype::Spin, std::nullopt).ok());    // 4
  // n takes index 5.
  ASSERT_TRUE(e.add_variable("n", Vtype::Integer, lazy(LazyBound::of(-3), LazyBound::of(7))).ok());
  ASSERT_TRUE(e.add_variable("y", Vtype::Binary, std::nullopt).ok());  // 6
  ASSERT_TRUE(e.twin_of(3).ok());                                      // ~x = 7
  // pad takes index 8.
  ASSERT_TRUE(e.add_variable("pad", Vtype::Real, std::nullopt).ok());
  e.remove_variable(8);  // leaves a gap above the largest index

  const Bytes bytes = encode_environment_v1(e);
  auto back = decode_environment_v1(bytes);
  ASSERT_TRUE(back.ok()) << back.error().display();
  // Decoding makes a fresh environment, so its id differs from the one written.
  EXPECT_NE(back->id(), e.id());
  EXPECT_EQ(back->num_variables(), e.num_variables());
  // The next index is 9 because pad was removed from 8, even though the largest surviving index is
  // 7.
  EXPECT_EQ(back->next_idx(), 9u);
  for (const auto& [idx, v] : e.variables()) {
    expect_var(*back, idx, v.name.c_str(), v.vtype, v.bounds, v.counterpart);
  }
  // Each decode of the same bytes yields another id.
  auto again = decode_environment_v1(bytes);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->id(), back->id());

  // The next index survives, so a new variable never reuses one.
  auto added = back->add_variable("z", Vtype::Real, std::nullopt);
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(*added, 9u);
}

TEST(SerEnvironment, EmptyInputAndNextIndexPerVersion) {
  for (auto decode : {decode_environment_v0, decode_environment_v1}) {
    // Empty bytes decode to an empty environment whose next index is 0, in either version.
    auto empty = decode({});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->num_variables(), 0u);
    EXPECT_EQ(empty->next_idx(), 0u);
  }
  const Bytes bytes = encode_environment_v1(with_indices({0, 2, 5}, 7));
  EXPECT_EQ(decode_environment_v1(bytes)->next_idx(), 7u);
  // Version 0 ignores the stored next index and derives one past the largest index, 5 + 1 = 6.
  // Version 1 keeps the written 7.
  EXPECT_EQ(decode_environment_v0(bytes)->next_idx(), 6u);
}

TEST(SerEnvironment, FieldsOutsideTheVersionAreSkipped) {
  // x binary at 0, plus field 19 (varint), 20 (packed), 22 (string), 30 (fixed64).
  const Bytes extra_v1 =
      hex("1A 01 00 3A 01 78 98 01 05 A2 01 01 07 B2 01 01 61 F1 01 00 00 00 00 00 00 00 00");
  auto v1 = decode_environment_v1(extra_v1);
  ASSERT_TRUE(v1.ok()) << v1.error().display();
  EXPECT_EQ(v1->num_variables(), 1u);
  // Fields 23 and 24 are not part of version 0: no twin, next index derived.
  const Bytes extra_v0 = hex("1A 01 00 3A 01 78 BA 01 01 01 C0 01 09");
  auto v0 = decode_environment_v0(extra_v0);
  ASSERT_TRUE(v0.ok());
  EXPECT_EQ(v0->num_variables(), 1u);
  // Derived from x at index 0, so 0 + 1 = 1.
  EXPECT_EQ(v0->next_idx(), 1u);
  // Without binary_is_inverted no twin is made, whatever inverted_binary holds.
  auto no_flags = decode_environment_v1(hex("1A 01 00 3A 01 78 AA 01 01 01"));
  ASSERT_TRUE(no_flags.ok());
  expect_var(*no_flags, 0, "x", Vtype::Binary, kUnit, std::nullopt);
  EXPECT_EQ(no_flags->num_variables(), 1u);
  // varcount is only a sizing hint, even a huge one; surplus entries are ignored.
  auto hint =
      decode_environment_v1(hex("10 FF FF FF FF 0F 1A 01 00 3A 01 78 3A 01 79 BA 01 02 00 01"));
  ASSERT_TRUE(hint.ok());
  EXPECT_EQ(hint->num_variables(), 1u);
}

TEST(SerEnvironmentV0, InvertedBinaryLinkedToItsBinary) {
  // binary [0] "x", binary [1] "y"; inverted [2] "~x", [3] "~z" (no binary z).
  const Bytes bytes =
      hex("1A 02 00 01 3A 01 78 3A 01 79 AA 01 02 02 03 B2 01 02 7E 78 B2 01 02 7E 7A");
  auto e = decode_environment_v0(bytes);
  ASSERT_TRUE(e.ok()) << e.error().display();
  // The link between x and ~x comes from the name: ~z finds no binary z and stays unlinked.
  expect_var(*e, 0, "x", Vtype::Binary, kUnit, 2u);
  expect_var(*e, 1, "y", Vtype::Binary, kUnit, std::nullopt);
  expect_var(*e, 2, "~x", Vtype::InvertedBinary, kUnit, 0u);
  expect_var(*e, 3, "~z", Vtype::InvertedBinary, kUnit, std::nullopt);
  EXPECT_EQ(e->next_idx(), 4u);
  // "~z" has no place in the current format: writing it is refused rather
  // than dropping it silently.
  auto encoded = encode_environment(*e, false, std::nullopt);
  ASSERT_FALSE(encoded.ok());
  EXPECT_EQ(encoded.error().display(),
            "invalid inversion: inverted binary variable '~z' has no binary counterpart and "
            "cannot be encoded");
}

TEST(SerEnvironment, MalformedMessagesAreRefused) {
  struct Case {
    const char* what;
    int version;
    const char* bytes;
    ErrorKind kind;
    // Cases whose text is null check only the error kind.
    const char* text;  // display text; nullptr: not checked
  };
  // Besides wire-level faults, the cases cover lists that run short, flags with no matching entry
  // and integer bounds that are not whole numbers, each a Decoding error.
  const Case cases[] = {
      {"not UTF-8", 1, "1A 01 00 3A 01 FF", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerEnvironment.binary_names: invalid "
       "string value: data is not UTF-8 encoded"},
      {"wrong wire type", 1, "C2 01 00", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerEnvironment.next_idx: invalid wire "
       "type: LengthDelimited (expected Varint)"},
      {"truncated packed run", 1, "1A 01 80 01", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerEnvironment.binary: delimited "
       "length "
       "exceeded"},
      {"bad key: no pair", 0, "1A 01 00 00", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: invalid tag value: 0"},
      {"fewer names", 1, "1A 02 00 01 3A 01 78", ErrorKind::Decoding, nullptr},
      {"short flags", 1, "1A 02 00 01 3A 01 78 3A 01 79 BA 01 01 01 AA 01 01 05",
       ErrorKind::Decoding, nullptr},
      {"flag without twin index", 1, "1A 01 00 3A 01 78 BA 01 01 01", ErrorKind::Decoding, nullptr},
      {"integer without has-upper", 1, "2A 01 00 4A 01 6E 5A 01 00", ErrorKind::Decoding, nullptr},
      {"flag without value", 1, "2A 01 00 4A 01 6E 5A 01 01 62 01 00", ErrorKind::Decoding,
       nullptr},
      {"fractional integer bound", 1,
       "2A 01 00 4A 01 6E 5A 01 01 62 01 00 6A 08 00 00 00 00 00 00 E0 3F",
       ErrorKind::Decoding,
       "decoding failed: variable 'n': invalid bounds: Invalid lower bound for integer variable."},
      {"v0 fewer inverted names", 0, "AA 01 01 00", ErrorKind::Decoding, nullptr},
      {"repeated index", 1, "1A 01 00 22 01 00 3A 01 78 42 01 79", ErrorKind::Decoding,
       "decoding failed: variable index 0 occurs more than once"},
      {"repeated name", 1, "1A 01 00 22 01 01 3A 01 78 42 01 78", ErrorKind::Decoding,
       "decoding failed: variable name 'x' occurs more than once"},
      {"twin clashes with a name", 1,
       "1A 01 00 22 01 01 3A 01 78 42 02 7E 78 AA 01 01 02 BA 01 01 01", ErrorKind::Decoding,
       nullptr},
      {"largest index leaves no next", 0, "1A 05 FF FF FF FF 0F 3A 01 78", ErrorKind::Decoding,
       "decoding failed: variable index 4294967295 leaves no index for a next variable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case picks the decoder for its version.
    auto r =
        c.version == 1 ? decode_environment_v1(hex(c.bytes)) : decode_environment_v0(hex(c.bytes));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), c.kind) << r.error().display();
    if (c.text) {
      EXPECT_EQ(r.error().display(), c.text);
    }
  }
}

// A NaN bound that reached a stored environment is refused when it is read
// back, as it is when a variable is made.
TEST(SerEnvironmentV1, NaNBoundIsRefusedOnDecoding) {
  Environment::VariableMap variables;
  Environment::NameMap names;
  variables.emplace(0u, Variable{"r", Vtype::Real, Bounds{Bound::of(0), Bound::of(NAN)}, {}});
  names.emplace("r", 0u);
  // from_parts takes the maps and next index as given. The encoder writes the NaN bound, and only
  // decoding refuses it.
  const Bytes bytes = encode_environment_v1(Environment::from_parts(variables, names, 1));
  auto back = decode_environment_v1(bytes);
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error().display(),
            "decoding failed: variable 'r': invalid bounds: Invalid upper bound: NaN.");
}

TEST(SerEnvironmentV1, NextIndexRaisedPastTheLargestIndex) {
  // x at index 5 with next_idx 2.
  auto e = decode_environment_v1(hex("1A 01 05 3A 01 78 C0 01 02"));
  ASSERT_TRUE(e.ok());
  // The written next index 2 is below the largest index 5, so it is raised to 5 + 1 = 6.
  EXPECT_EQ(e->next_idx(), 6u);
}

// A version-1 message with `q` variables in each group, a twin for every
// fourth Binary, and bounds on some sides; cases break it in a place or two
// before writing it. It owns the names the message views.
struct Draft {
  struct Group {
    std::vector<std::uint32_t> index;
    std::vector<std::string> name;
  };
  // Each group lists indices and names in parallel, one entry per variable.
  Group binary, spin, integer, real;
  // One flag per Binary; set flags take their twin indices from twin, in order.
  std::vector<std::uint8_t> twin_flag;
  std::vector<std::uint32_t> twin;
  // The has flags have one entry per variable. A value list holds entries only for flagged sides,
  // consumed in order.
  std::vector<std::uint8_t> int_has_lower, int_has_upper, real_has_lower, real_has_upper;
  std::vector<double> int_lower, int_upper, real_lower, real_upper;

  // Indices are handed out consecutively: binaries first, then spins, integers and reals, then
  // twins. With q = 8, binaries take 0 to 7, spins 8 to 15, integers 16 to 23 and reals 24 to 31,
  // while the twins of b0 and b4 take 32 and 33.
  explicit Draft(std::uint32_t q) {
    std::uint32_t next = 0;
    const std::pair<Group*, const char*> groups[] = {
        {&binary, "b"}, {&spin, "s"}, {&integer, "i"}, {&real, "r"}};
    for (auto [g, prefix] : groups) {
      for (std::uint32_t k = 0; k < q; ++k) {
        g->index.push_back(next++);
        g->name.push_back(prefix + std::to_string(k));
      }
    }
    for (std::uint32_t k = 0; k < q; ++k) {
      twin_flag.push_back(k % 4 == 0);
      if (k % 4 == 0) twin.push_back(next++);
      // An integer gets a lower bound of -(k mod 7) when k is not a multiple of 3, and an upper
      // bound of k when k is odd. A real gets a lower bound of 0.25 k when k is not a multiple of
      // 5, and always gets an upper bound of 1000 + k.
      int_has_lower.push_back(k % 3 != 0);
      if (k % 3 != 0) int_lower.push_back(-double(k % 7));
      int_has_upper.push_back(k % 2);
      if (k % 2) int_upper.push_back(double(k));
      real_has_lower.push_back(k % 5 != 0);
      if (k % 5 != 0) real_lower.push_back(0.25 * k);
      real_has_upper.push_back(1);
      real_upper.push_back(1e3 + k);
    }
  }

  Bytes write() const {
    EnvironmentMessageV1 m;
    // varcount is the total variable count: four groups of equal size plus the twins.
    m.varcount = static_cast<std::uint32_t>(4 * binary.index.size() + twin.size());
    auto fill = [](const Group& g, auto& index, auto& names) {
      index = g.index;
      names.assign(g.name.begin(), g.name.end());
    };
    fill(binary, m.binary, m.binary_names);
    fill(spin, m.spin, m.spin_names);
    fill(integer, m.integer, m.integer_names);
    fill(real, m.real, m.real_names);
    m.binary_is_inverted = twin_flag;
    m.inverted_binary = twin;
    m.integer_bounds_has_lower = int_has_lower;
    m.integer_bounds_has_upper = int_has_upper;
    m.integer_bounds_lower = int_lower;
    m.integer_bounds_upper = int_upper;
    m.real_bounds_has_lower = real_has_lower;
    m.real_bounds_has_upper = real_has_upper;
    m.real_bounds_lower = real_lower;
    m.real_bounds_upper = real_upper;
    return write_environment_message_v1(m);
  }
};

// Small, and large enough that the tables fill on two threads.
constexpr std::uint32_t kDraftSizes[] = {8, 6000};
// The large size gives at least kParallelTablesFrom variables even before twins, so the parallel
// path is exercised.
static_assert(4 * kDraftSizes[1] >= kParallelTablesFrom);

// Returns the next value from the list when side k is flagged, advancing the shared cursor;
// otherwise the side is unlimited.
Bound side(const std::vector<std::uint8_t>& has, const std::vector<double>& values,
           std::size_t& next, std::size_t k) {
  return has[k] ? Bound::of(values[next++]) : Bound::unlimited();
}

// Variables come out in the message's order (a twin just before its Binary),
// with the name table in the same order.
TEST(SerEnvironmentV1, DecodedTablesFollowTheMessageOrder) {
  for (std::uint32_t q : kDraftSizes) {
    SCOPED_TRACE(q);
    const Draft d(q);
    auto e = decode_environment_v1(d.write());
    ASSERT_TRUE(e.ok()) << e.error().display();
    std::vector<std::pair<std::uint32_t, Variable>> want;
    std::size_t next_twin = 0;
    // Each twin is expected just before its Binary, named with a tilde and linked both ways.
    for (std::uint32_t k = 0; k < q; ++k) {
      std::optional<std::uint32_t> twin;
      if (d.twin_flag[k]) {
        twin = d.twin[next_twin++];
        want.push_back({*twin, {"~" + d.binary.name[k], Vtype::InvertedBinary, kUnit,
                                d.binary.index[k]}});
      }
      want.push_back({d.binary.index[k], {d.binary.name[k], Vtype::Binary, kUnit, twin}});
    }
    for (std::uint32_t k = 0; k < q; ++k)
      want.push_back({d.spin.index[k], {d.spin.name[k], Vtype::Spin,
                                        {Bound::of(-1), Bound::of(1)}, std::nullopt}});
    // Separate cursors track the consumed entries of each value list.
    std::size_t il = 0, iu = 0, rl = 0, ru = 0;
    for (std::uint32_t k = 0; k < q; ++k) {
      Bounds b{side(d.int_has_lower, d.int_lower, il, k),
               side(d.int_has_upper, d.int_upper, iu, k)};
      want.push_back({d.integer.index[k], {d.integer.name[k], Vtype::Integer, b, std::nullopt}});
    }
    for (std::uint32_t k = 0; k < q; ++k) {
      Bounds b{side(d.real_has_lower, d.real_lower, rl, k),
               side(d.real_has_upper, d.real_upper, ru, k)};
      want.push_back({d.real.index[k], {d.real.name[k], Vtype::Real, b, std::nullopt}});
    }

    ASSERT_EQ(e->num_variables(), want.size());
    ASSERT_EQ(e->names().size(), want.size());
    // Indices run consecutively from 0, so the next index equals the count.
    EXPECT_EQ(e->next_idx(), want.size());
    std::size_t pos = 0;
    auto names = e->names().begin();
    // The variable map and the name table are walked side by side, and both must follow the
    // expected order.
    for (const auto& [idx, v] : e->variables()) {
      const auto& [want_idx, w] = want[pos++];
      ASSERT_EQ(idx, want_idx);
      ASSERT_EQ(v.name, w.name);
      ASSERT_EQ(v.vtype, w.vtype);
      ASSERT_TRUE(v.bounds == w.bounds) << v.name;
      ASSERT_EQ(v.counterpart, w.counterpart) << v.name;
      ASSERT_EQ(names->first, w.name);
      ASSERT_EQ(names->second, want_idx);
      ++names;
    }
  }
}

// Of several faults the one met first in entering order is reported; at one
// variable a repeated name before a repeated index, and a variable whose
// bounds are refused is never entered.
TEST(SerEnvironmentV1, FirstFaultInEnteringOrderIsReported) {
  struct Case {
    const char* what;
    void (*spoil)(Draft&, std::uint32_t q);
    const char* text;
  };
  // Entering order is binaries with their twins, then spins, integers and reals. With q = 8, real
  // 4 renamed s7 repeats spin 7's name, and integer 4 given index 5 repeats b5's index.
  const Case cases[] = {
      {"repeated name", [](Draft& d, std::uint32_t q) { d.real.name[q / 2] = "s7"; },
       "variable name 's7' occurs more than once"},
      {"repeated index", [](Draft& d, std::uint32_t q) { d.integer.index[q / 2] = 5; },
       "variable index 5 occurs more than once"},
      {"name and index repeated at one variable",
       [](Draft& d, std::uint32_t q) {
         // At one variable the name is checked before the index.
         d.real.name[q - 1] = "b3";
         d.real.index[q - 1] = 4;
       },
       "variable name 'b3' occurs more than once"},
      {"index repeated before a name",
       [](Draft& d, std::uint32_t q) {
         // The repeated index on the last spin is entered before the repeated name on real 0.
         d.real.name[0] = "b0";
         d.spin.index[q - 1] = 1;
       },
       "variable index 1 occurs more than once"},
      {"name repeated before an index",
       [](Draft& d, std::uint32_t q) {
         d.real.index[0] = 0;
         d.spin.name[q - 1] = "b1";
       },
       "variable name 'b1' occurs more than once"},
      {"twin index taken by its own Binary",
       [](Draft& d, std::uint32_t) { d.twin[1] = d.binary.index[4]; },
       "variable index 4 occurs more than once"},
      {"twin name taken by a later variable",
       [](Draft& d, std::uint32_t) { d.spin.name[2] = "~b4"; },
       "variable name '~b4' occurs more than once"},
      {"refused bounds after a repetition",
       [](Draft& d, std::uint32_t q) {
         // Spin 3 enters before any integer, so the repetition is reported first.
         d.spin.name[3] = "b2";
         d.int_lower[q / 3] = 0.5;
       },
       "variable name 'b2' occurs more than once"},
      {"refused bounds before a repetition",
       [](Draft& d, std::uint32_t q) {
         // The first lower value belongs to i1, the first integer with k not a multiple of 3, and
         // integers enter before the reals that repeat a name.
         d.int_lower[0] = 0.5;  // i1
         d.real.name[q - 1] = "s0";
       },
       "variable 'i1': invalid bounds: Invalid lower bound for integer variable."},
      {"refused bounds of a variable whose name repeats",
       [](Draft& d, std::uint32_t) {
         // At one variable the bounds are checked first. A refused variable is never entered, so
         // its repeated name s0 is not reported.
         d.int_lower[0] = 0.5;
         d.integer.name[1] = "s0";
       },
       "variable 's0': invalid bounds: Invalid lower bound for integer variable."},
      {"short list", [](Draft& d, std::uint32_t) { d.real.name.pop_back(); },
       "SerEnvironment.real_names holds fewer entries than real needs"},
      {"short list after a repetition",
       [](Draft& d, std::uint32_t q) {
         // A repetition among the integers is reported before the real names turn out short, so
         // list lengths are not checked up front.
         d.real.name.pop_back();
         d.integer.index[q - 1] = 2;
       },
       "variable index 2 occurs more than once"},
      {"twin list short after a repetition",
       [](Draft& d, std::uint32_t) {
         // The removed twin belongs to a later binary, so the repetition at b1 comes first.
         d.twin.pop_back();
         d.binary.name[1] = "b0";
       },
       "variable name 'b0' occurs more than once"},
      {"largest index leaves no next",
       [](Draft& d, std::uint32_t q) { d.real.index[q - 1] = 4294967295u; },
       "variable index 4294967295 leaves no index for a next variable"},
  };
  // Every case must give the same report at both sizes, including the one that fills tables on two
  // threads.
  for (std::uint32_t q : kDraftSizes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(q));
      Draft d(q);
      c.spoil(d, q);
      auto r = decode_environment_v1(d.write());
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind(), ErrorKind::Decoding);
      EXPECT_EQ(r.error().display(), std::string("decoding failed: ") + c.text);
    }
  }
}

}  // namespace
