/*
 * Exercises the expression and constraint-collection serializers against hand-written protobuf
 * bytes and against round trips. Expressions are written by the version-1 writer and read by the
 * version-0, version-1 and nested-payload readers. Each reader has tables of accepted and refused
 * inputs, and refused inputs must produce an exact error text. Constraint collections are checked
 * for exact writer bytes and for pieces that join to the whole message. They are also checked for
 * element order, repeated and generated names, and, on 40000-row messages, for reporting the same
 * first error as a one-element-at-a-time read. Every test starts from a fresh six-variable
 * environment built by six_reals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/constraint.hpp"
#include "serializer/serializer.hpp"
#include "serializer/constraint_collection_message.hpp"
#include "serializer/expression_message.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::core;
using namespace ov::ser;
using namespace ser_test;
using ov::ErrorKind;

// Six Real variables x0..x5 at indices 0..5.
SharedEnvironment six_reals() {
  SharedEnvironment env;
  // Variable i is named "x" followed by i, so index i always names xi. The tables below rely on
  // indices 6 and up naming no variable.
  for (int i = 0; i < 6; ++i) {
    std::string name = "x";
    name += std::to_string(i);
    // EXPECT rather than ASSERT is used because gtest fatal assertions can only appear in
    // functions returning void. A failed add is recorded, but the loop still builds the rest.
    EXPECT_TRUE(env.add_variable(std::move(name), Vtype::Real, std::nullopt).ok());
  }
  return env;
}

// Flattens the linear part into (index, coefficient) pairs in the order entries() yields them.
// EXPECT_EQ can then compare a whole term list, including stored zeros and their order.
std::vector<std::pair<std::uint32_t, double>> linear_terms(const Expression& e) {
  std::vector<std::pair<std::uint32_t, double>> out;
  for (const OneVarTerm& t : e.linear.entries()) out.emplace_back(t.idx, t.bias);
  return out;
}

// The empty expression and one with offset -0.0 must give identical bytes, so a negative-zero
// offset counts as zero and is not written.
TEST(SerExpressionV1, WriterBytes) {
  const SharedEnvironment env = six_reals();
  EXPECT_EQ(to_hex(encode_expression_v1(Expression(env))), "98 01 01");
  EXPECT_EQ(to_hex(encode_expression_v1(Expression(env, -0.0))), "98 01 01");

  Expression e(env, 2.0);
  e.linear.add(0, 1.5);
  e.linear.add(1, 1.0);
  e.linear.add(1, -1.0);  // a stored zero: not written
  Quadratic& q = e.quadratic.emplace();
  q.entry(0, 1) += 3.0;
  q.entry(4, 4) += 1.0;
  q.entry(4, 4) -= 1.0;  // a row holding only a zero leaves no trace
  HigherOrder& h = e.higher_order.emplace();
  h.entry(std::vector<std::uint32_t>{2, 1, 0}) += 4.0;
  // A higher-order term added as 0.0 is not written, just like the zero linear and quadratic
  // entries above. Only the {2,1,0} term reaches the expected bytes.
  h.entry(std::vector<std::uint32_t>{3, 4, 5}) += 0.0;
  // f64hex supplies each double's bytes, so the expectation does not depend on how doubles print.
  const std::string expect = "08 03 19" + f64hex(2.0) + "22 08" + f64hex(1.5) +
                             "28 01 32 01 00 3A 01 01 42 08" + f64hex(3.0) +
                             "4A 01 01 50 01 5A 08" + f64hex(4.0) +
                             "62 03 00 01 02 6A 01 03 72 01 00 98 01 01";
  // Passing the expectation through hex and back through to_hex normalises its spacing. Both sides
  // then print in the same form, and a mismatch shows readably.
  EXPECT_EQ(to_hex(encode_expression_v1(e)), to_hex(hex(expect)));

  // All-zero parts are not written and decode absent.
  Expression zeros(env);
  // Adding 0.0 still creates an entry, so both optional parts are present while holding only
  // zeros. The writer drops each part whole, giving the same bytes as an empty expression.
  zeros.quadratic.emplace().entry(0, 1) += 0.0;
  zeros.higher_order.emplace().entry(std::vector<std::uint32_t>{0, 1, 2}) += 0.0;
  EXPECT_EQ(to_hex(encode_expression_v1(zeros)), "98 01 01");
}

// Every kind of term must survive encode_expression and decode_expression, both with and without
// compression.
TEST(SerExpressionV1, RoundTrip) {
  const SharedEnvironment env = six_reals();
  Expression e(env, -7.25);
  e.linear.add(0, 1.5);
  // A NaN coefficient cannot be checked with EXPECT_EQ, so the read-back uses std::isnan instead.
  e.linear.add(5, std::nan(""));
  e.linear.add(3, -2.0);
  Quadratic& q = e.quadratic.emplace();
  // Entered as (2, 1) but read below as get(1, 2): a quadratic pair is found in either order.
  q.entry(2, 1) += 0.5;
  q.entry(1, 4) += -1.0;
  q.entry(3, 3) += 9.0;
  HigherOrder& h = e.higher_order.emplace();
  h.entry(std::vector<std::uint32_t>{0, 1, 2}) += 4.0;
  h.entry(std::vector<std::uint32_t>{5, 5, 1, 0}) += -3.0;

  for (bool compress : {false, true}) {
    auto blob = encode_expression(e, compress, std::nullopt);
    ASSERT_TRUE(blob.ok());
    // The first two bytes are the same whether or not compression is on.
    EXPECT_EQ(to_hex(ByteView(*blob).first(2)), "08 01");
    auto back = decode_expression(*blob, env);
    ASSERT_TRUE(back.ok()) << back.error().display();
    const Expression& d = back.value();
    EXPECT_EQ(d.offset, -7.25);
    // The NaN entry counts, so three linear terms come back.
    ASSERT_EQ(d.linear.size(), 3u);
    EXPECT_EQ(d.linear.get(0), 1.5);
    EXPECT_EQ(d.linear.get(3), -2.0);
    EXPECT_TRUE(std::isnan(d.linear.get(5)));
    ASSERT_TRUE(d.quadratic.has_value());
    EXPECT_EQ(d.quadratic->get(1, 2), 0.5);
    EXPECT_EQ(d.quadratic->get(4, 1), -1.0);
    EXPECT_EQ(d.quadratic->get(3, 3), 9.0);
    ASSERT_TRUE(d.higher_order.has_value());
    EXPECT_EQ(d.higher_order->size(), 2u);
    EXPECT_EQ(d.higher_order->get(std::vector<std::uint32_t>{0, 1, 2}), 4.0);
    // The term entered as {5,5,1,0} is found under {0,1,5,5}, so the order its factors were given
    // in does not matter.
    EXPECT_EQ(d.higher_order->get(std::vector<std::uint32_t>{0, 1, 5, 5}), -3.0);
  }
}

// Table of inputs both readers must accept. Each row gives the reader version, the hex bytes, the
// linear terms expected in order, and the offset.
TEST(SerExpression, ReaderRules) {
  const SharedEnvironment env = six_reals();
  struct Case {
    const char* what;
    int version;
    std::string bytes;
    std::vector<std::pair<std::uint32_t, double>> linear;
    // Defaulted so that only the one row carrying an offset needs to state it.
    double offset = 0.0;
  };
  // Rows named in the table set these rules. Sparse pairs with a repeated index sum their values:
  // 1.5 + 2.5 gives 4.0 at index 3, and 1.0 + -1.0 stays stored as 0.0. A lone zero at an unused
  // index is not stored. Values or indices beyond the shorter list are ignored. Version 0 reads
  // the dense layout and ignores the sparse fields. Repeated fields append, and an index wider
  // than 32 bits keeps its low bits.
  const Case cases[] = {
      {"empty v0", 0, "", {}},
      {"empty v1", 1, "", {}},
      {"sparse pairs sum",
       1,
       "22 10" + f64hex(1.5) + f64hex(2.5) + "72 02 03 03 98 01 01",
       {{3, 4.0}}},
      {"cancelled sum stays stored",
       1,
       "22 10" + f64hex(1.0) + f64hex(-1.0) + "72 02 03 03 98 01 01",
       {{3, 0.0}}},
      {"surplus values ignored",
       1,
       "22 10" + f64hex(1.0) + f64hex(2.0) + "72 01 04 98 01 01",
       {{4, 1.0}}},
      {"v1 without is_new is dense",
       1,
       "12 02 00 01 22 10" + f64hex(1.0) + f64hex(2.0) + "72 01 05",
       {{1, 2.0}}},
      {"v1 without is_new or active", 1, "22 08" + f64hex(1.0) + "72 01 05", {}},
      {"v0 dense",
       0,
       "12 03 01 00 01 22 18" + f64hex(1.0) + f64hex(2.0) + f64hex(3.0),
       {{0, 1.0}, {2, 3.0}}},
      {"v0 ignores the sparse fields", 0, "22 08" + f64hex(1.0) + "72 01 05 98 01 01", {}},
      {"zero at a free index is not stored", 1, "22 08" + f64hex(0.0) + "72 01 09 98 01 01", {}},
      // Near the writer's own form, each read as the general reader reads it.
      {"count and offset before the terms",
       1,
       "08 02 19" + f64hex(0.5) + "22 10" + f64hex(1.0) + f64hex(2.0) + "72 02 01 04 98 01 01",
       {{1, 1.0}, {4, 2.0}},
       0.5},
      {"count in ten bytes",
       1,
       "08 FF FF FF FF FF FF FF FF FF 01 22 08" + f64hex(1.0) + "72 01 01 98 01 01",
       {{1, 1.0}}},
      {"surplus indices ignored", 1, "22 08" + f64hex(1.0) + "72 02 01 04 98 01 01", {{1, 1.0}}},
      {"index beyond 32 bits keeps its low bits",
       1,
       "22 08" + f64hex(1.0) + "72 05 82 80 80 80 10 98 01 01",
       {{2, 1.0}}},
      {"field after is_new skipped",
       1,
       "22 08" + f64hex(1.0) + "72 01 02 98 01 01 A0 01 07",
       {{2, 1.0}}},
      {"is_new of any non-zero value", 1, "22 08" + f64hex(1.0) + "72 01 02 98 01 02", {{2, 1.0}}},
      {"repeated fields append",
       1,
       "22 08" + f64hex(1.0) + "72 01 01 22 08" + f64hex(2.0) + "72 01 03 98 01 01",
       {{1, 1.0}, {3, 2.0}}},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags any failure inside this iteration with the row's description.
    SCOPED_TRACE(c.what);
    auto r = c.version == 1 ? decode_expression_v1(hex(c.bytes), env)
                            : decode_expression_v0(hex(c.bytes), env);
    // On failure the reader's own error text is printed, which names the field that went wrong.
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(linear_terms(*r), c.linear);
    EXPECT_EQ(r->offset, c.offset);
    // The decoded expression must refer back to the environment passed in, not to a different one.
    EXPECT_TRUE(r->envidx.same_as(env));
  }
}

TEST(SerExpression, QuadraticAndHigherOrderParts) {
  const SharedEnvironment env = six_reals();
  // Row 5, column 2 is stored as the pair (2, 5).
  auto swapped =
      decode_expression_v1(hex("28 01 32 01 05 3A 01 02 42 08" + f64hex(3.0) + "4A 01 01"), env);
  ASSERT_TRUE(swapped.ok());
  ASSERT_EQ(swapped->quadratic->rows().size(), 1u);
  // The single row is keyed by the smaller index, 2, so a pair is stored with its lower index as
  // the row.
  EXPECT_EQ(swapped->quadratic->rows()[0].idx, 2u);
  EXPECT_EQ(swapped->quadratic->get(2, 5), 3.0);
  // quad_size decides whether the part exists.
  auto no_part =
      decode_expression_v1(hex("32 01 05 3A 01 02 42 08" + f64hex(3.0) + "4A 01 01"), env);
  // The entries alone, without the size field, leave the quadratic part absent.
  ASSERT_TRUE(no_part.ok());
  EXPECT_FALSE(no_part->quadratic.has_value());
  // The converse: these two bytes alone give a quadratic part that is present but has no rows.
  auto empty_part = decode_expression_v1(hex("28 01"), env);
  ASSERT_TRUE(empty_part.ok());
  ASSERT_TRUE(empty_part->quadratic.has_value());
  EXPECT_TRUE(empty_part->quadratic->rows().empty());
  // Higher-order terms are stored even at 0.0; surplus lengths are ignored.
  auto ho =
      decode_expression_v0(hex("50 05 5A 08" + f64hex(0.0) + "62 03 02 00 01 6A 02 03 07"), env);
  ASSERT_TRUE(ho.ok()) << ho.error().display();
  ASSERT_TRUE(ho->higher_order.has_value());
  // The term is kept although its value is 0.0, unlike zero linear entries at free indices.
  EXPECT_EQ(ho->higher_order->size(), 1u);
  // The single term spans exactly three indices. The extra length values that follow are not used.
  EXPECT_EQ(ho->higher_order->entries().begin()->first, (IndexList{0, 1, 2}));
}

// Every row must fail with ErrorKind::Decoding. The full text is compared only when the row gives
// one.
TEST(SerExpression, MalformedMessagesAreRefused) {
  const SharedEnvironment env = six_reals();
  struct Case {
    const char* what;
    int version;
    std::string bytes;
    const char* text;  // nullptr: Decoding with any text
  };
  // Rows cover these rules. Lengths that run past their data are refused. Index 9 is refused
  // because only 0..5 exist. A wide index whose low 32 bits give 9 is refused with the same text,
  // so it is cut to 32 bits before the range check. A values field that is not a whole number of
  // doubles is refused. A higher-order term of fewer than three indices is refused even at 0.0 and
  // reported by its position. The first problem in reading order is the one reported.
  const Case cases[] = {
      {"quadratic row runs past its entries", 1,
       "28 01 32 01 00 3A 01 01 42 08" + f64hex(1.0) + "4A 01 02", nullptr},
      {"higher-order term runs past its indices", 1,
       "50 01 5A 08" + f64hex(1.0) + "62 02 00 01 6A 01 03", nullptr},
      {"index names no variable", 1, "22 08" + f64hex(1.0) + "72 01 09 98 01 01",
       "decoding failed: variable index 9 names no variable of the environment"},
      {"index beyond 32 bits names no variable", 1,
       "22 08" + f64hex(1.0) + "72 05 89 80 80 80 10 98 01 01",
       "decoding failed: variable index 9 names no variable of the environment"},
      {"values not whole doubles", 1, "22 09" + f64hex(1.0) + "00 72 01 01 98 01 01", nullptr},
      {"index run past its length", 1, "22 08" + f64hex(1.0) + "72 01 81 01 98 01 01", nullptr},
      {"quadratic index names no variable", 1,
       "28 01 32 01 00 3A 01 06 42 08" + f64hex(1.0) + "4A 01 01", nullptr},
      {"higher-order index names no variable", 0,
       "50 01 5A 08" + f64hex(0.0) + "62 03 00 01 07 6A 01 03", nullptr},
      // No product leaves a higher-order term of fewer than three factors.
      {"higher-order term of no index", 1, "50 01 5A 08" + f64hex(1.0) + "6A 01 00",
       "decoding failed: higher-order term 0 has fewer than three indices"},
      {"higher-order term of one index, even at 0.0", 0,
       "50 01 5A 08" + f64hex(0.0) + "62 01 01 6A 01 01",
       "decoding failed: higher-order term 0 has fewer than three indices"},
      {"higher-order term of two indices after one of three", 1,
       "50 02 5A 10" + f64hex(1.0) + f64hex(2.0) + "62 05 00 01 02 03 03 6A 02 03 02",
       "decoding failed: higher-order term 1 has fewer than three indices"},
      // A term's length is read before the indices it spans, which come
      // before the next term.
      {"short term running past its indices", 1, "50 01 5A 08" + f64hex(1.0) + "62 01 00 6A 01 02",
       "decoding failed: higher-order term 0 has fewer than three indices"},
      {"bad index before a short term", 1,
       "50 02 5A 10" + f64hex(1.0) + f64hex(2.0) + "62 04 00 01 09 00 6A 02 03 01",
       "decoding failed: variable index 9 names no variable of the environment"},
      {"short term after a bad linear index", 1,
       "22 08" + f64hex(1.0) + "50 01 5A 08" + f64hex(1.0) + "6A 01 01 72 01 09 98 01 01",
       "decoding failed: variable index 9 names no variable of the environment"},
      {"field name of version 1", 1, "22 01 00 00 00 00 00 00 00 00",
       "decoding failed: failed to decode Protobuf message: SerExpression.linear_values: delimited "
       "length exceeded"},
      {"field name of version 0", 0, "20 00",
       "decoding failed: failed to decode Protobuf message: SerExpression.linear: invalid wire "
       "type: "
       "Varint (expected SixtyFourBit)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = c.version == 1 ? decode_expression_v1(hex(c.bytes), env)
                            : decode_expression_v0(hex(c.bytes), env);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), ErrorKind::Decoding);
    // A null text accepts any message, since only the kind is pinned.
    if (c.text) {
      EXPECT_EQ(r.error().display(), c.text);
    }
  }
  // Three indices, the shortest higher-order term, in both versions.
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    const auto three = hex("50 01 5A 08" + f64hex(2.0) + "62 03 00 00 01 6A 01 03");
    auto r = version == 1 ? decode_expression_v1(three, env) : decode_expression_v0(three, env);
    ASSERT_TRUE(r.ok()) << r.error().display();
    // A repeated index still counts toward the three factors: {0,0,1} is a valid term.
    EXPECT_EQ(r->higher_order->get(std::vector<std::uint32_t>{0, 0, 1}), 2.0);
  }
}

TEST(SerExpression, NestedPayloadDispatch) {
  const SharedEnvironment env = six_reals();
  // A bare version-0 message (no marker) and a marker with version 0 both go
  // to the version-0 reader: dense layout.
  const std::string dense = "12 01 01 22 08" + f64hex(2.0);
  // The same dense payload is read bare and again behind a marker, and both must give x0 with
  // coefficient 2.0.
  for (const std::string& field : {dense, "FE 12 0D " + dense}) {
    auto r = decode_nested_expression(hex(field), env);
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(linear_terms(*r), (std::vector<std::pair<std::uint32_t, double>>{{0, 2.0}}));
  }
  // Empty input gives an empty expression, not an error.
  auto empty = decode_nested_expression({}, env);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->linear.empty());
}

// ---- constraint collections ----

Constraint make_constraint(const SharedEnvironment& env,
                           std::vector<std::pair<std::uint32_t, double>> terms, double offset,
                           double rhs, Comparator cmp, std::optional<std::string> name) {
  // The left-hand side is the offset plus the given linear terms. Constraint::new_ may refuse the
  // constraint, which is recorded with EXPECT because this helper returns a value.
  Expression lhs(env, offset);
  for (auto [i, c] : terms) lhs.linear.add(i, c);
  auto c = Constraint::new_(std::move(lhs), rhs, cmp, std::move(name));
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

TEST(SerConstraintCollectionV1, WriterBytes) {
  const SharedEnvironment env = six_reals();
  const std::string lhs_message =
      "08 02 22 10" + f64hex(1.0) + f64hex(1.0) + "72 02 00 01 98 01 01";
  // The left-hand side is x0 + x1, each with coefficient 1.0, wrapped as a nested payload.
  const std::string lhs = "FE 08 01 12 1B " + lhs_message;  // 32 bytes
  struct Case {
    Comparator cmp;
    double rhs;
    std::string element;
  };
  // Le with a right-hand side of 0.0 and of -0.0 must write identical bytes. Eq and Ge with 1.0
  // each lengthen the element.
  const Case cases[] = {
      {Comparator::Le, 0.0, "0A 25 0A 20 " + lhs + " 22 01 61"},
      {Comparator::Le, -0.0, "0A 25 0A 20 " + lhs + " 22 01 61"},
      {Comparator::Eq, 0.0, "0A 27 0A 20 " + lhs + " 18 01 22 01 61"},
      {Comparator::Ge, 1.0, "0A 30 0A 20 " + lhs + " 11" + f64hex(1.0) + "18 02 22 01 61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    ConstraintCollection cc;
    ASSERT_TRUE(
        cc.add(make_constraint(env, {{0, 1.0}, {1, 1.0}}, 0.0, c.rhs, c.cmp, "a"), std::nullopt)
            .ok());
    EXPECT_EQ(to_hex(encode_constraint_collection_v1(cc)), to_hex(hex(c.element)));
  }
  // An empty collection encodes to no bytes at all.
  EXPECT_TRUE(encode_constraint_collection_v1(ConstraintCollection()).empty());
}

// Pieces start once the current one is nearly full; an element larger than
// what is left (a long name) grows its piece. Their concatenation is the
// message, byte for byte.
TEST(SerConstraintCollectionV1, PiecesJoinToTheMessage) {
  const SharedEnvironment env = six_reals();
  ConstraintCollection cc;
  // For i % 9999 == 0 (i = 0, 9999, 19998, 29997, 39996), five elements carry 200000-character
  // names. This forces pieces to grow beyond their usual size.
  for (int i = 0; i < 40000; ++i) {
    std::string name = i % 9999 == 0 ? std::string(200000, 'n') : "row";
    name += std::to_string(i);
    ASSERT_TRUE(cc.add(make_constraint(env, {{0, 1.0}, {3, -2.0}, {5, 0.5 * i}}, 0.0, i,
                                       Comparator::Le, name),
                       std::nullopt)
                    .ok());
  }
  const Bytes whole = encode_constraint_collection_v1(cc);
  const std::vector<Bytes> pieces = encode_constraint_collection_pieces_v1(cc);
  // More than two pieces shows the split happened more than once.
  EXPECT_GT(pieces.size(), 2u);
  Bytes joined;
  for (const Bytes& p : pieces) joined.insert(joined.end(), p.begin(), p.end());
  // Joined pieces must equal the one-shot encoding byte for byte.
  EXPECT_TRUE(joined == whole);
  // An empty collection yields no pieces, not one empty piece.
  EXPECT_TRUE(encode_constraint_collection_pieces_v1(ConstraintCollection()).empty());
}

TEST(SerConstraintCollection, RoundTripKeepsOrderAndContent) {
  const SharedEnvironment env = six_reals();
  ConstraintCollection cc;
  // Names are added out of alphabetical order (zeta, alpha, mid). at_position can then show that
  // insertion order survives, not sorted order.
  ASSERT_TRUE(
      cc.add(make_constraint(env, {{2, 1.0}}, 0.0, 4.0, Comparator::Ge, "zeta"), std::nullopt)
          .ok());
  ASSERT_TRUE(
      cc.add(make_constraint(env, {{0, -1.0}, {5, 2.5}}, 0.0, -1.0, Comparator::Eq, "alpha"),
             std::nullopt)
          .ok());
  ASSERT_TRUE(
      cc.add(make_constraint(env, {{1, 3.0}}, 0.0, 0.0, Comparator::Le, "mid"), std::nullopt).ok());
  auto blob = encode_constraint_collection(cc, true, std::nullopt);
  ASSERT_TRUE(blob.ok());
  auto back = decode_constraint_collection(*blob, env);
  ASSERT_TRUE(back.ok()) << back.error().display();
  const ConstraintCollection& d = back.value();
  ASSERT_EQ(d.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [name, c] = cc.at_position(i);
    const auto& [dname, dc] = d.at_position(i);
    EXPECT_EQ(dname, name);
    EXPECT_EQ(dc.name, name);
    // Names given explicitly must come back not marked as generated.
    EXPECT_FALSE(dc.auto_name);
    EXPECT_EQ(dc.rhs, c.rhs);
    EXPECT_EQ(dc.comparator, c.comparator);
    EXPECT_TRUE(dc.lhs.eq(c.lhs));
  }
  // Both versioned readers treat empty input as an empty collection.
  for (auto decode : {decode_constraint_collection_v0, decode_constraint_collection_v1}) {
    auto empty = decode({}, env);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
  }
}

TEST(SerConstraintCollection, ReaderRules) {
  const SharedEnvironment env = six_reals();
  const std::string lhs =
      "FE 08 01 12 10 22 08" + f64hex(1.0) + "72 01 00 98 01 01";  // x0, 21 bytes
  const std::string lhs_offset = "FE 08 01 12 19 19" + f64hex(2.0) + "22 08" + f64hex(1.0) +
                                 "72 01 00 98 01 01";  // x0 + 2, 30 bytes
  // <NN>: a generated name, stored under it.
  auto nn = decode_constraint_collection_v1(hex("0A 1D 0A 15 " + lhs + " 22 04 3C 4E 4E 3E"), env);
  ASSERT_TRUE(nn.ok()) << nn.error().display();
  ASSERT_EQ(nn->size(), 1u);
  const auto& [key, c] = nn->at_position(0);
  EXPECT_EQ(key, c.name);
  // rfind with position 0 is a prefix test: the generated name starts with 'c'.
  EXPECT_EQ(c.name.rfind('c', 0), 0u);
  EXPECT_TRUE(c.auto_name);
  // The offset moves to the right-hand side: x0 + 2 <= 5 is x0 <= 3.
  auto moved = decode_constraint_collection_v1(
      hex("0A 2C 0A 1E " + lhs_offset + " 11" + f64hex(5.0) + "22 01 61"), env);
  ASSERT_TRUE(moved.ok()) << moved.error().display();
  // 5 - 2 = 3 on the right-hand side, and the left-hand side offset becomes 0.
  EXPECT_EQ(moved->find("a")->rhs, 3.0);
  EXPECT_EQ(moved->find("a")->lhs.offset, 0.0);
  // A repeated name keeps the first position with the last content.
  auto dup =
      decode_constraint_collection_v1(hex("0A 1A 0A 15 " + lhs + " 22 01 61  0A 1A 0A 15 " + lhs +
                                          " 22 01 62  0A 1C 0A 15 " + lhs + " 18 02 22 01 61"),
                                      env);
  ASSERT_TRUE(dup.ok());
  // The elements are named a, b, a, giving two entries. The third element's Ge replaces the
  // first's content while "a" stays at position 0.
  ASSERT_EQ(dup->size(), 2u);
  EXPECT_EQ(dup->at_position(0).first, "a");
  EXPECT_EQ(dup->at_position(0).second.comparator, Comparator::Ge);
  // Version 0: the shortest list decides; comparator numbers map 0 Le, 1 Eq, 2 Ge.
  auto v0 = decode_constraint_collection_v0(
      hex("0A 15 " + lhs + " 0A 00 0A 00 12 18" + f64hex(1.0) + f64hex(2.0) + f64hex(3.0) +
          "1A 03 00 01 02 22 01 61 22 01 62 22 01 63"),
      env);
  ASSERT_TRUE(v0.ok()) << v0.error().display();
  ASSERT_EQ(v0->size(), 3u);
  EXPECT_EQ(v0->find("a")->comparator, Comparator::Le);
  EXPECT_EQ(v0->find("b")->comparator, Comparator::Eq);
  EXPECT_EQ(v0->find("c")->comparator, Comparator::Ge);
  EXPECT_EQ(v0->find("c")->rhs, 3.0);
  // The second left-hand side entry is empty, so b's left-hand side has no linear terms.
  EXPECT_TRUE(v0->find("b")->lhs.linear.empty());
  // With no names, the shortest list is empty, so no constraint is read although the other lists
  // have entries.
  auto no_names = decode_constraint_collection_v0(
      hex("0A 15 " + lhs + " 12 08" + f64hex(1.0) + "1A 01 00"), env);
  ASSERT_TRUE(no_names.ok());
  EXPECT_TRUE(no_names->empty());
}

// Each row pins both the error kind and its full text. An empty name is a ConstraintNameInvalid
// error, not a Decoding error.
TEST(SerConstraintCollection, MalformedMessagesAreRefused) {
  const SharedEnvironment env = six_reals();
  struct Case {
    const char* what;
    int version;
    std::string bytes;
    ErrorKind kind;
    const char* text;
  };
  // Wire errors, such as an overrun or bad UTF-8, win over an earlier element's comparator error.
  // With only valid bytes after it, the comparator error is the one reported.
  const Case cases[] = {
      {"comparator 3", 1, "0A 02 18 03", ErrorKind::Decoding,
       "decoding failed: undefined comparator '3'"},
      {"element without name", 1, "0A 00", ErrorKind::ConstraintNameInvalid,
       "constraint name invalid: constraint names cannot be empty strings"},
      {"v0 empty name", 0, "0A 00 12 08" + f64hex(0.0) + "1A 01 00 22 00",
       ErrorKind::ConstraintNameInvalid,
       "constraint name invalid: constraint names cannot be empty strings"},
      {"bad name inside an element", 1, "0A 03 22 01 FF", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerConstraint.name: "
       "SerConstraintCollection.elements: invalid string value: data is not UTF-8 encoded"},
      {"element overruns its length", 1, "0A 01 22 01 61", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerConstraintCollection.elements: "
       "delimited "
       "length exceeded"},
      // A wire error anywhere comes before an earlier element's own error.
      {"bad comparator, then an overrun", 1, "0A 02 18 03  0A 01 22 01 61", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerConstraintCollection.elements: "
       "delimited length exceeded"},
      {"bad comparator, then a bad name", 1, "0A 02 18 03  0A 03 22 01 FF", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerConstraint.name: "
       "SerConstraintCollection.elements: invalid string value: data is not UTF-8 encoded"},
      {"bad comparator, then a good element", 1, "0A 02 18 03  0A 03 22 01 61",
       ErrorKind::Decoding, "decoding failed: undefined comparator '3'"},
      {"left-hand side fails", 1, "0A 07 0A 05 FE 12 02 20 00", ErrorKind::Decoding,
       "decoding failed: failed to decode Protobuf message: SerExpression.linear: invalid wire "
       "type: "
       "Varint (expected SixtyFourBit)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = c.version == 1 ? decode_constraint_collection_v1(hex(c.bytes), env)
                            : decode_constraint_collection_v0(hex(c.bytes), env);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().display(), c.text);
  }
}

// Messages large enough to be built on several threads: the results, and
// which error wins, are those of reading and building one element at a time.
constexpr std::size_t kRows = 40000;

// Row i alone, as its `elements` entry: two terms, a right-hand side and a
// comparator that vary with i, named "r{i}" unless `name` is given.
Bytes row_element(const SharedEnvironment& env, std::size_t i,
                  std::optional<std::string> name = std::nullopt,
                  Comparator cmp = Comparator::Le) {
  // Without an explicit name, the comparator cycles with i % 3. A given name keeps the cmp
  // argument.
  if (!name) cmp = static_cast<Comparator>(i % 3);
  ConstraintCollection one;
  // Indices i % 6 and (i + 3) % 6 always differ, since they are 3 apart modulo 6. Coefficients 1 +
  // i % 7 and -0.5 * i, and a right-hand side of i % 5, make each row's content distinct.
  EXPECT_TRUE(one.add(make_constraint(env,
                                      {{static_cast<std::uint32_t>(i % 6), 1.0 + i % 7},
                                       {static_cast<std::uint32_t>((i + 3) % 6), -0.5 * i}},
                                      0.0, static_cast<double>(i % 5), cmp,
                                      name ? *name : "r" + std::to_string(i)),
                      std::nullopt)
                  .ok());
  // A one-element collection encodes to exactly one elements entry. Concatenating such encodings
  // therefore forms a valid collection message.
  return encode_constraint_collection_v1(one);
}

std::vector<Bytes> row_elements(const SharedEnvironment& env) {
  std::vector<Bytes> rows;
  for (std::size_t i = 0; i < kRows; ++i) rows.push_back(row_element(env, i));
  return rows;
}

Bytes joined(const std::vector<Bytes>& elements) {
  Bytes out;
  for (const Bytes& e : elements) out.insert(out.end(), e.begin(), e.end());
  return out;
}

TEST(SerConstraintCollection, LargeMessageRoundTripsByteForByte) {
  const SharedEnvironment env = six_reals();
  // Built from 40000 separately encoded elements rather than from one collection.
  const Bytes message = joined(row_elements(env));
  auto back = decode_constraint_collection_v1(message, env);
  ASSERT_TRUE(back.ok()) << back.error().display();
  ASSERT_EQ(back->size(), kRows);
  // Checks the first, second, middle and last positions.
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, kRows / 2, kRows - 1}) {
    const auto& [key, c] = back->at_position(i);
    EXPECT_EQ(key, "r" + std::to_string(i));
    EXPECT_EQ(c.name, key);
    EXPECT_EQ(c.comparator, static_cast<Comparator>(i % 3));
    EXPECT_EQ(c.rhs, static_cast<double>(i % 5));
    EXPECT_EQ(linear_terms(c.lhs).size(), i == 0 ? 1u : 2u);  // -0.5 * 0 is not written
  }
  // Built on other threads, every left-hand side still names the environment.
  for (const auto& [key, c] : *back) EXPECT_TRUE(c.lhs.envidx.same_as(env)) << key;
  // Re-encoding the decoded collection reproduces the concatenated bytes, so whole-collection
  // encoding equals per-element encoding joined.
  EXPECT_TRUE(encode_constraint_collection_v1(*back) == message);
}

TEST(SerConstraintCollection, LargeMessagesReportTheFirstErrorInElementOrder) {
  const SharedEnvironment env = six_reals();
  const std::vector<Bytes> rows = row_elements(env);
  const std::string bad_cmp = "0A 02 18 03", nameless = "0A 00",
                    bad_lhs = "0A 07 0A 05 FE 12 02 20 00", bad_utf8 = "0A 03 22 01 FF",
                    overrun = "0A 01 22 01 61";
  const std::string cmp_text = "decoding failed: undefined comparator '3'";
  const std::string name_text = "constraint name invalid: constraint names cannot be empty strings";
  const std::string lhs_text =
      "decoding failed: failed to decode Protobuf message: SerExpression.linear: invalid wire "
      "type: Varint (expected SixtyFourBit)";
  const std::string utf8_text =
      "decoding failed: failed to decode Protobuf message: SerConstraint.name: "
      "SerConstraintCollection.elements: invalid string value: data is not UTF-8 encoded";
  const std::string overrun_text =
      "decoding failed: failed to decode Protobuf message: SerConstraintCollection.elements: "
      "delimited length exceeded";
  // 4000 and 36000, positions far apart in the message.
  const std::size_t tenth = kRows / 10, nine_tenths = kRows - tenth;
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> replaced;
    std::string text;
  };
  // Among element errors, the one earliest in element order wins, even for neighbours 1000 and
  // 1001. A wire error (bad UTF-8 or an overrun) wins over any element error, as in the small
  // table, even when it comes later.
  const Case cases[] = {
      {"an early element error", {{5, bad_cmp}}, cmp_text},
      {"a late element error", {{kRows - 2, bad_lhs}}, lhs_text},
      {"two in one range", {{1000, bad_lhs}, {1001, bad_cmp}}, lhs_text},
      {"far apart, name first", {{tenth, nameless}, {nine_tenths, bad_cmp}}, name_text},
      {"far apart, comparator first", {{tenth, bad_cmp}, {nine_tenths, nameless}}, cmp_text},
      {"element error, then a bad name", {{tenth, bad_cmp}, {kRows / 2, bad_utf8}}, utf8_text},
      {"element error, then an overrun at the end", {{5, nameless}, {kRows - 1, overrun}},
       overrun_text},
      {"bad name, then an element error", {{tenth, bad_utf8}, {nine_tenths, bad_lhs}}, utf8_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from an unmodified copy so replacements do not leak between rows.
    std::vector<Bytes> elements = rows;
    for (const auto& [at, bytes] : c.replaced) elements[at] = hex(bytes);
    auto r = decode_constraint_collection_v1(joined(elements), env);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), c.text);
  }
}

// A repeated name keeps the first place with the last content; generated
// names are drawn in element order.
TEST(SerConstraintCollection, LargeMessagesRepeatedAndGeneratedNames) {
  const SharedEnvironment env = six_reals();
  std::vector<Bytes> elements = row_elements(env);
  const std::size_t tenth = kRows / 10, nine_tenths = kRows - tenth;
  // Row kRows - 2 now carries row 7's content under the name "r3", with comparator Ge.
  elements[kRows - 2] = row_element(env, 7, "r3", Comparator::Ge);
  const std::string x0 = "FE 08 01 12 10 22 08" + f64hex(1.0) + "72 01 00 98 01 01";
  // Both far-apart positions hold the same element whose name must be generated.
  for (std::size_t at : {tenth, nine_tenths}) elements[at] = hex("0A 1D 0A 15 " + x0 + " 22 04 3C 4E 4E 3E");
  auto back = decode_constraint_collection_v1(joined(elements), env);
  ASSERT_TRUE(back.ok()) << back.error().display();
  // The duplicate "r3" takes no new position, and the name "r" + (kRows - 2) no longer occurs, so
  // one entry fewer than kRows.
  ASSERT_EQ(back->size(), kRows - 1);
  const auto& [key, c] = back->at_position(3);
  EXPECT_EQ(key, "r3");
  EXPECT_EQ(c.comparator, Comparator::Ge);
  // Row 7's right-hand side is 7 % 5 = 2.
  EXPECT_EQ(c.rhs, 2.0);  // row 7's right-hand side
  // Because the duplicate took no position, the last row slides into position kRows - 2.
  EXPECT_EQ(back->at_position(kRows - 2).first, "r" + std::to_string(kRows - 1));
  const auto& [first_key, first] = back->at_position(tenth);
  const auto& [second_key, second] = back->at_position(nine_tenths);
  EXPECT_TRUE(first.auto_name && second.auto_name);
  EXPECT_EQ(first_key, first.name);
  EXPECT_EQ(second_key, second.name);
  // Generated names are "c" plus a number. The later element's number is one more than the earlier
  // one's, so names are drawn in element order.
  EXPECT_EQ(second_key, "c" + std::to_string(std::stoul(first_key.substr(1)) + 1));
  // Both generated-name elements share the x0 left-hand side.
  EXPECT_TRUE(linear_terms(first.lhs) == linear_terms(second.lhs));
}

}  // namespace
