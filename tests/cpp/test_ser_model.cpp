/*
 * Exercises the model serializer end to end: a model is built in memory, encoded into a versioned
 * and optionally compressed blob, and decoded into a model bound to a newly created environment
 * that compares equal to the original. Hand-assembled Protobuf messages, framed by model_blob or
 * built with the varint, field and nested helpers, drive the reader through sense texts, version-0
 * parts, failing parts and the order of errors on large inputs. Further tests check that the
 * writers refuse the variable indices the readers would refuse, and fix the exact bytes written
 * for two known models.
 */
#include <gtest/gtest.h>

#include "core/model.hpp"
#include "serializer/model_message.hpp"
#include "serializer/serializer.hpp"
#include "serializer_test_util.hpp"

namespace {

using namespace ov::core;
using namespace ov::ser;
using namespace ser_test;
using ov::ErrorKind;

// min 2x + 3xy - n  s.t.  x + n >= 1 ("lower"), y - ~x == 0 ("link").
Model sample_model(std::string name) {
  // The variables, the twin made by not_() and both expressions share this environment;
  // Model::new_ takes it so that every index in the model resolves against it.
  SharedEnvironment env;
  const VarRef x = env.add_variable("x", Vtype::Binary, std::nullopt).value();
  const VarRef y = env.add_variable("y", Vtype::Binary, std::nullopt).value();
  const VarRef n =
      env.add_variable("n", Vtype::Integer, LazyBounds{LazyBound::of(-2), LazyBound::of(9)})
          .value();
  // not_() adds the inverted-binary twin of x to the environment under the name ~x, which the
  // round-trip test later looks up to check that the counterpart link survives decoding.
  const VarRef not_x = x.not_().value();
  // The model is built with Sense::Max, and the round-trip test expects Max back.
  Model m = Model::new_(std::move(name), Sense::Max, env);
  m.objective.linear.add(x.index(), 2.0);
  m.objective.linear.add(n.index(), -1.0);
  // The quadratic part starts absent, so emplace() creates it before the (x, y) entry accumulates
  // 3.0.
  m.objective.quadratic.emplace().entry(x.index(), y.index()) += 3.0;
  m.objective.offset = 0.5;
  Expression lower(env);
  lower.linear.add(x.index(), 1.0);
  lower.linear.add(n.index(), 1.0);
  // EXPECT rather than ASSERT because this helper returns a Model, and gtest's fatal assertions
  // only work in functions returning void; a failed add is reported and the model comes back
  // without that constraint.
  EXPECT_TRUE(
      m.constraints.add(Constraint::new_(lower, 1.0, Comparator::Ge, "lower").value(), std::nullopt)
          .ok());
  Expression link(env);
  link.linear.add(y.index(), 1.0);
  // The link constraint names the twin's index, so the written environment must carry ~x for the
  // reader to resolve it.
  link.linear.add(not_x.index(), -1.0);
  EXPECT_TRUE(
      m.constraints.add(Constraint::new_(link, 0.0, Comparator::Eq, "link").value(), std::nullopt)
          .ok());
  return m;
}

// A model blob around hand-made message bytes.
Bytes model_blob(const std::string& message) {
  // hex turns the text into bytes, encode_compressed with false leaves them uncompressed, and
  // encode_versioned with 0 adds the version-0 framing that decode_model reads.
  return encode_versioned(encode_compressed(hex(message), false, std::nullopt).value(), 0);
}

// Both the plain and the compressed blob must decode into a model equal by name to the original
// but bound to a new environment.
TEST(SerModel, RoundTripBuildsANewEnvironment) {
  const Model m = sample_model("knap");
  for (bool compress : {false, true}) {
    auto blob = encode_model(m, compress, std::nullopt);
    ASSERT_TRUE(blob.ok());
    // Byte 0x12 is the key of field 2 with the length-delimited wire type, so the blob opens
    // straight with its payload and no field-1 version varint comes first.
    EXPECT_EQ((*blob)[0], 0x12);  // no version field
    auto back = decode_model(*blob);
    ASSERT_TRUE(back.ok()) << back.error().display();
    const Model& d = back.value();
    EXPECT_EQ(d.name, "knap");
    EXPECT_EQ(d.sense, Sense::Max);
    // same_as compares the identity of the shared environment and eq its contents: the decoded
    // model gets its own environment holding the same variables.
    EXPECT_FALSE(d.environment_id.same_as(m.environment_id));
    EXPECT_TRUE(d.environment_id.eq(m.environment_id));
    // Every decoded expression must point at the decoded model's environment, not at the
    // original's.
    EXPECT_TRUE(d.objective.envidx.same_as(d.environment_id));
    EXPECT_TRUE(d.objective.matches_by_name(m.objective).value());
    ASSERT_EQ(d.constraints.size(), 2u);
    // Constraints keep their insertion order: position i of the decoded collection must hold the
    // same name, rhs, comparator and left-hand side as position i of the original.
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& [name, c] = m.constraints.at_position(i);
      const auto& dc = d.constraints.at_position(i).second;
      EXPECT_EQ(d.constraints.at_position(i).first, name);
      EXPECT_EQ(dc.rhs, c.rhs);
      EXPECT_EQ(dc.comparator, c.comparator);
      EXPECT_TRUE(dc.lhs.envidx.same_as(d.environment_id));
      EXPECT_TRUE(dc.lhs.matches_by_name(c.lhs).value());
    }
    // The twin link survives.
    auto not_x = d.environment_id.get_variable("~x");
    ASSERT_TRUE(not_x.ok());
    // Reads the counterpart stored on ~x inside read() and expects it to be the index of x in the
    // decoded environment.
    EXPECT_EQ(d.environment_id.read(
                  [&](const Environment& e) { return e.find(not_x->index())->counterpart; }),
              d.environment_id.get_variable("x")->index());
    // Decoding the same bytes a second time must again create a distinct environment instead of
    // reusing the first one.
    auto again = decode_model(*blob);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value().environment_id.same_as(d.environment_id));
  }
}

// An empty model name must round-trip as empty; then sense texts are tried on messages that hold
// nothing but the sense field.
TEST(SerModel, EmptyNameAndSenseTexts) {
  const Model unnamed = sample_model("");
  const Bytes message = write_model_message(unnamed);
  auto back = decode_model_message(message);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->name, "");

  // error holds the exact display text expected on failure; sense is checked only for cases that
  // decode.
  struct Case {
    const char* message;
    const char* error;  // nullptr: decodes
    Sense sense;
  };
  // The reader accepts Min, Max and Minimize but refuses the lower-case spelling, an absent sense,
  // and a name that is not UTF-8, naming the Protobuf field in that last text.
  const Case cases[] = {
      {"2A 03 4D 69 6E", nullptr, Sense::Min},                 // "Min"
      {"2A 03 4D 61 78", nullptr, Sense::Max},                 // "Max"
      {"2A 08 4D 69 6E 69 6D 69 7A 65", nullptr, Sense::Min},  // "Minimize"
      {"2A 08 6D 69 6E 69 6D 69 7A 65", "decoding failed: Matching variant not found", Sense::Min},
      {"", "decoding failed: Matching variant not found", Sense::Min},
      {"22 01 FF 2A 03 4D 69 6E",
       "decoding failed: failed to decode Protobuf message: SerModel.name: invalid string value: "
       "data is "
       "not UTF-8 encoded",
       Sense::Min},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case goes through the full blob path, version 0 and uncompressed, not only the message
    // reader.
    auto r = decode_model(model_blob(c.message));
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().display();
    const Model& m = r.value();
    EXPECT_EQ(m.sense, c.sense);
    // Only the sense: empty name, objective, constraints and environment.
    EXPECT_EQ(m.name, "");
    EXPECT_TRUE(m.objective.linear.empty());
    EXPECT_TRUE(m.constraints.empty());
    EXPECT_EQ(m.environment_id.num_variables(), 0u);
  }
}

// Each of the three parts is given in its own version-0 form, and the model reader must accept all
// of them together.
TEST(SerModel, PartsInVersionZero) {
  // Environment: a bare version-0 message with x (binary 0) and its twin ~x
  // (inverted binary 1). Objective: a nested payload stamped version 0 with
  // the dense layout, 2 x + 3 ~x. Constraints: a bare version-0 collection.
  const std::string env = "1A 01 00 3A 01 78 AA 01 01 01 B2 01 02 7E 78";
  // The length byte 0x16 written before this part is 22, this objective's size; the 0x19 before
  // that, 25, covers the three header bytes plus those 22.
  const std::string objective = "12 02 01 01 22 10" + f64hex(2.0) + f64hex(3.0);  // 22 bytes
  const std::string lhs = "12 01 01 22 08" + f64hex(1.0);                         // 13 bytes
  // 0x0D is the 13-byte lhs; the collection comes to 31 bytes, the 0x1F written before it: 15 for
  // the lhs element, 10 for the rhs field and 6 for the rest.
  const std::string constraints = "0A 0D " + lhs + " 12 08" + f64hex(1.0) + "1A 01 01 22 01 63";
  // Objective, constraints and environment are fields 1, 2 and 3 with the sense after them; 0x0F
  // is the environment's 15 bytes.
  const std::string message =
      "0A 19 FE 12 16 " + objective + " 12 1F " + constraints + " 1A 0F " + env + " 2A 03 4D 69 6E";
  auto m = decode_model(model_blob(message));
  ASSERT_TRUE(m.ok()) << m.error().display();
  const Model& d = m.value();
  // In the dense layout coefficients are placed by position: the first value lands on index 0, x,
  // and the second on index 1, ~x.
  EXPECT_EQ(d.objective.linear.get(0), 2.0);
  EXPECT_EQ(d.objective.linear.get(1), 3.0);
  ASSERT_EQ(d.constraints.size(), 1u);
  EXPECT_EQ(d.constraints.find("c")->comparator, Comparator::Eq);
  // Index 0, x, must point at index 1, its twin, so the version-0 environment restored the link.
  EXPECT_EQ(d.environment_id.read([](const Environment& e) { return e.find(0)->counterpart; }), 1u);
}

// An error inside any nested part aborts the whole model decode and surfaces with that part's own
// text.
TEST(SerModel, PartFailuresFailTheModel) {
  struct Case {
    const char* what;
    std::string message;
    const char* error;
  };
  // The first message names variable 0 in the objective but has no environment field, so the index
  // resolves to nothing; the second cuts the environment message short inside a name field.
  const Case cases[] = {
      {"objective index not in the environment",
       "0A 15 FE 08 01 12 10 22 08" + f64hex(1.0) + "72 01 00 98 01 01 2A 03 4D 69 6E",
       "decoding failed: variable index 0 names no variable of the environment"},
      {"environment message", "1A 07 FE 08 01 12 02 3A 01 2A 03 4D 69 6E",
       "decoding failed: failed to decode Protobuf message: SerEnvironment.binary_names: buffer "
       "underflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = decode_model(model_blob(c.message));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), c.error);
  }
}

// Bytes helpers for the large hand-made messages below.
Bytes varint(std::size_t v) {
  Bytes out;
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<std::uint8_t>(v | 0x80));
  out.push_back(static_cast<std::uint8_t>(v));
  return out;
}
// Builds a length-delimited field: the key bytes given as hex, the payload length as a varint,
// then the payload itself.
Bytes field(const char* key_hex, const Bytes& payload) {
  return concat({hex(key_hex), varint(payload.size()), payload});
}
// Wraps a message as the writer wraps each part, the bytes FE 08 01 followed by the message as
// field 2 (key 12), as every part in the WriterBytes blobs begins.
Bytes nested(const Bytes& message) { return concat({hex("FE 08 01"), field("12", message)}); }

// With a large objective and large constraints (built on several threads),
// the objective's error still comes before the constraints' own.
TEST(SerModel, LargePartsKeepTheirErrorOrder) {
  // An expression padded by an unknown field of 300 kB, then its terms.
  const auto objective = [](const std::string& terms) {
    // The 300000 zero bytes sit under key A2 06, a field the expression reader skips, so only the
    // trailing terms decide the outcome; their length needs three varint bytes.
    return nested(concat({field("A2 06", Bytes(300000, 0)), hex(terms)}));
  };
  // Holds only an offset, so it decodes without any variable.
  const Bytes fine_objective = objective("19" + f64hex(2.5));  // the offset 2.5
  // Names variable 0, but these model messages carry no environment field, so this objective fails
  // with the index error below.
  const Bytes bad_objective = objective("22 08" + f64hex(1.0) + "72 01 00 98 01 01");  // x0
  // 100,000 elements: all named "a", or with comparator 3.
  const auto constraints = [](const std::string& element) {
    Bytes all;
    const Bytes one = hex(element);
    // Repeats the same element bytes 100,000 times inside one constraint-collection payload.
    for (int i = 0; i < 100000; ++i) all.insert(all.end(), one.begin(), one.end());
    return nested(all);
  };
  // Every element is named a, and the passing case expects exactly one constraint a to remain.
  const Bytes fine_constraints = constraints("0A 03 22 01 61");
  // Every element carries comparator 3, which the reader refuses as undefined.
  const Bytes bad_constraints = constraints("0A 04 18 03 22 00");
  const std::string objective_text =
      "decoding failed: variable index 0 names no variable of the environment";
  const std::string constraints_text = "decoding failed: undefined comparator '3'";
  struct Case {
    const char* what;
    const Bytes& objective;
    const Bytes& constraints;
    std::string error;
  };
  // When both parts fail the objective's text must be the one reported, so the error does not
  // depend on which part finishes decoding first.
  const Case cases[] = {
      {"both fail", bad_objective, bad_constraints, objective_text},
      {"the objective fails", bad_objective, fine_constraints, objective_text},
      {"the constraints fail", fine_objective, bad_constraints, constraints_text},
      {"both decode", fine_objective, fine_constraints, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The model message: objective as field 1, constraints as field 2, then the sense field; no
    // environment field is present.
    const Bytes message = concat({field("0A", c.objective), field("12", c.constraints),
                                  hex("2A 03 4D 69 6E")});
    // Framed as an uncompressed version-0 blob, the same way model_blob frames hex text.
    auto r = decode_model(encode_versioned(encode_compressed(message, false, std::nullopt).value(), 0));
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error().display();
      // The fine objective carried only the offset 2.5.
      EXPECT_EQ(r->objective.offset, 2.5);
      ASSERT_EQ(r->constraints.size(), 1u);
      EXPECT_EQ(r->constraints.at_position(0).first, "a");
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), c.error);
    }
  }
}

}  // namespace

namespace {

// The readers refuse an index their environment does not hold, so the
// writers refuse it first, naming it as the other writers do: a variable
// deleted while an expression still names it, in any kind of term; a
// cancelled term is not written and needs no variable. A model blob also
// leaves out the twin of a deleted Binary, so using that twin is refused by
// the Binary's index.
TEST(SerModel, WritersRefuseWhatTheReadersWould) {
  // All expressions share env, from which x and w are removed before any expression is written.
  SharedEnvironment env;
  const VarRef x = *env.add_variable("x", Vtype::Binary, std::nullopt);
  const VarRef y = *env.add_variable("y", Vtype::Binary, std::nullopt);
  const VarRef z = *env.add_variable("z", Vtype::Binary, std::nullopt);
  const VarRef w = *env.add_variable("w", Vtype::Binary, std::nullopt);
  const VarRef not_w = *w.not_();
  // x is removed while the expressions below still name it.
  ASSERT_TRUE(env.remove_variable(x.index()));
  // Removing w takes not_w with it, so the twin case also names a variable that no longer exists.
  ASSERT_TRUE(env.remove_variable(w.index()));

  Expression linear(env), quadratic(env), higher(env), cancelled(env), twin(env);
  linear.linear.add(y.index(), 1.0);
  linear.linear.add(x.index(), 2.0);
  // x also appears in a quadratic and a higher-order term, so the refusal is checked for every
  // kind of term.
  quadratic.quadratic.emplace().entry(y.index(), x.index()) += 1.0;
  const std::vector<std::uint32_t> xyz{x.index(), y.index(), z.index()};
  higher.higher_order.emplace().entry(xyz) += 1.0;
  // The zero coefficient on x is stored but not written, so this expression writes and reads back
  // although x is gone.
  cancelled.linear.add(x.index(), 0.0);
  cancelled.linear.add(y.index(), 1.0);
  twin.linear.add(not_w.index(), 3.0);
  const std::string deleted = "variable does not exist: " + std::to_string(x.index());
  // Removing w removed its twin with it.
  const std::string twin_gone = "variable does not exist: " + std::to_string(not_w.index());

  struct Case {
    const Expression& e;
    std::string expected;  // empty: written and read back
    std::string model_expected;
  };
  // expected applies to encode_expression and encode_constraint_collection, model_expected to
  // encode_model; every case here lists the same text for both.
  for (const Case& c : {Case{linear, deleted, deleted}, Case{quadratic, deleted, deleted},
                        Case{higher, deleted, deleted}, Case{cancelled, "", ""},
                        Case{twin, twin_gone, twin_gone}}) {
    SCOPED_TRACE(c.e.debug_text());
    // The expression is used once as a constraint's left-hand side and once as a model objective,
    // so each writer sees it.
    ConstraintCollection cc;
    ASSERT_TRUE(cc.add(Constraint::new_(c.e, 1.0, Comparator::Le, "a").value(), std::nullopt).ok());
    Model in_objective = Model::new_("m", Sense::Min, env);
    in_objective.objective = c.e;
    Model in_constraint = Model::new_("m", Sense::Min, env);
    in_constraint.constraints = cc;

    // With an empty text the write must succeed and read must decode its bytes; otherwise the
    // write must fail with VariableNotExisting and exactly that text.
    auto expect = [](const auto& written, const std::string& text, auto&& read) {
      if (text.empty()) {
        ASSERT_TRUE(written.ok()) << written.error().display();
        EXPECT_TRUE(read(*written).ok());
      } else {
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().kind(), ErrorKind::VariableNotExisting);
        EXPECT_EQ(written.error().display(), text);
      }
    };
    // decode_expression and decode_constraint_collection take env as an argument to resolve the
    // indices they read.
    expect(encode_expression(c.e, false, std::nullopt), c.expected,
           [&](const Bytes& b) { return decode_expression(b, env); });
    expect(encode_constraint_collection(cc, false, std::nullopt), c.expected,
           [&](const Bytes& b) { return decode_constraint_collection(b, env); });
    // decode_model takes no environment argument: the model blob brings its own.
    for (const Model* m : {&in_objective, &in_constraint}) {
      expect(encode_model(*m, false, std::nullopt), c.model_expected,
             [](const Bytes& b) { return decode_model(b); });
    }
  }
}

// A twin normally comes from not_() on a Binary; here an InvertedBinary is added on its own, and
// encoding must fail with InvalidInversion instead of writing the model without it.
TEST(SerModel, UnpairedInvertedBinaryIsRefusedNotDropped) {
  SharedEnvironment env;
  VarRef zbar = *env.add_variable("zbar", Vtype::InvertedBinary, std::nullopt);
  Model model = Model::new_("m", Sense::Min, env);
  // add_assign_var puts zbar into the objective with coefficient 1.
  ASSERT_TRUE(model.objective.add_assign_var(zbar, 1.0).ok());
  auto encoded = encode_model(model, false, std::nullopt);
  ASSERT_FALSE(encoded.ok());
  EXPECT_EQ(encoded.error().kind(), ErrorKind::InvalidInversion);
}

}  // namespace

namespace {

// A model whose environment has no inverted-binary twin and a removed
// variable z: min x + y s.t. x <= 1 ("a") and 2y >= 0 (unnamed).
Model model_without_twins() {
  // x, y, z and the model share env; z is removed only after both constraints exist, so the
  // written environment reflects a removal.
  SharedEnvironment env;
  const VarRef x = env.add_variable("x", Vtype::Binary, std::nullopt).value();
  const VarRef y = env.add_variable("y", Vtype::Real, std::nullopt).value();
  const VarRef z = env.add_variable("z", Vtype::Binary, std::nullopt).value();
  // Named w, with Sense::Min.
  Model m = Model::new_("w", Sense::Min, env);
  m.objective.linear.add(x.index(), 1.0);
  m.objective.linear.add(y.index(), 1.0);
  Expression a(env);
  a.linear.add(x.index(), 1.0);
  EXPECT_TRUE(
      m.constraints.add(Constraint::new_(a, 1.0, Comparator::Le, "a").value(), std::nullopt).ok());
  Expression b(env);
  b.linear.add(y.index(), 2.0);
  b.linear.add(x.index(), 0.0);  // a stored zero: neither written nor counted
  EXPECT_TRUE(m.constraints
                  .add(Constraint::new_(b, 0.0, Comparator::Ge, std::nullopt).value(), std::nullopt)
                  .ok());
  // z took part in no expression, so its removal leaves every expression writable.
  EXPECT_TRUE(env.remove_variable(z.index()));
  return m;
}

// The whole blob, byte for byte: each expression's variable count leaves out
// inverted-binary twins.
TEST(SerModel, WriterBytes) {
  // Golden bytes for the model with the twin pair; the objective, the constraint collection and
  // the environment each open with FE 08 01 12 and a length, and the model's name and sense come
  // last.
  auto with_twin = encode_model(sample_model("knap"), false, std::nullopt);
  ASSERT_TRUE(with_twin.ok());
  // FB 01 is the varint 251, the length of everything after it; F8 01 is 248, three bytes less,
  // for the inner key and its own two-byte length.
  EXPECT_EQ(to_hex(*with_twin),
            "12 FB 01 12 F8 01 0A 3E FE 08 01 12 39 08 03 19 00 00 00 00 00 00 E0 3F "
            "22 10 00 00 00 00 00 00 00 40 00 00 00 00 00 00 F0 BF 28 01 32 01 00 3A "
            "01 01 42 08 00 00 00 00 00 00 08 40 4A 01 01 72 02 00 02 98 01 01 12 67 "
            "FE 08 01 12 62 0A 34 0A 20 FE 08 01 12 1B 08 02 22 10 00 00 00 00 00 00 "
            "F0 3F 00 00 00 00 00 00 F0 3F 72 02 00 02 98 01 01 11 00 00 00 00 00 00 "
            "F0 3F 18 02 22 05 6C 6F 77 65 72 0A 2A 0A 20 FE 08 01 12 1B 08 01 22 10 "
            "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 BF 72 02 01 03 98 01 01 18 "
            "01 22 04 6C 69 6E 6B 1A 3D FE 08 01 12 38 10 04 1A 02 00 01 2A 01 02 3A "
            "01 78 3A 01 79 4A 01 6E 5A 01 01 62 01 01 6A 08 00 00 00 00 00 00 00 C0 "
            "72 08 00 00 00 00 00 00 22 40 AA 01 01 03 BA 01 02 01 00 C0 01 04 22 04 "
            "6B 6E 61 70 2A 08 4D 61 78 69 6D 69 7A 65");
  // Golden bytes for a model with no twin, a removed variable, a stored zero and an unnamed
  // constraint, using the same part headers.
  auto without = encode_model(model_without_twins(), false, std::nullopt);
  ASSERT_TRUE(without.ok());
  // AF 01 is 175 and AC 01 is 172: again the outer length and, three bytes less, the inner one.
  EXPECT_EQ(to_hex(*without),
            "12 AF 01 12 AC 01 0A 20 FE 08 01 12 1B 08 02 22 10 00 00 00 00 00 00 F0 "
            "3F 00 00 00 00 00 00 F0 3F 72 02 00 01 98 01 01 12 4D FE 08 01 12 48 0A "
            "25 0A 17 FE 08 01 12 12 08 01 22 08 00 00 00 00 00 00 F0 3F 72 01 00 98 "
            "01 01 11 00 00 00 00 00 00 F0 3F 22 01 61 0A 1F 0A 17 FE 08 01 12 12 08 "
            "01 22 08 00 00 00 00 00 00 00 40 72 01 01 98 01 01 18 02 22 02 63 31 1A "
            "2C FE 08 01 12 27 10 02 1A 01 00 32 01 01 3A 01 78 52 01 79 7A 01 01 82 "
            "01 01 00 8A 01 08 00 00 00 00 00 00 00 00 BA 01 01 00 C0 01 03 22 01 77 "
            "2A 08 4D 69 6E 69 6D 69 7A 65");
}

}  // namespace
