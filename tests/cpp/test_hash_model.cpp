/*
 * Pins down which parts of a model change its content hash: the model and constraint names, the
 * sense, the objective terms, comparator codes, and every environment variable by index, unused
 * ones included. The order in which constraints and higher-order terms are inserted does not
 * matter, and zero coefficients and a -0.0 offset hash like their absence. Tests build models
 * through the shared environment, deep-clone them, and rebind variable references to the clone's
 * environment by index before adding terms. The last test replays the exact sequence of hasher
 * writes that model_hash must match, so it serves as the reference for the feeding order.
 */
#include <gtest/gtest.h>

#include "core/model.hpp"
#include "hashing/content_hash.hpp"

namespace {

using namespace ov::core;
using ov::hashing::model_hash;

// Builds the offset plus the sum of coefficient times variable. A variable listed twice
// accumulates, so +1 and -1 leave a stored zero coefficient.
Expression linear(const SharedEnvironment& env, std::initializer_list<std::pair<VarRef, double>> terms,
                  double offset = 0.0) {
  Expression e(env, offset);
  for (const auto& [v, c] : terms) EXPECT_TRUE(e.add_assign_var(v, c).ok());
  return e;
}

// Every test starts from a model named m, so the hand-computed hashes depend on that name.
Model named_m() { return Model::with_new_environment(std::string("m")); }

TEST(ModelHash, HandComputedValues) {
  Model m = named_m();
  EXPECT_EQ(model_hash(m), 0xb1146dafa0c43900ULL);
  // The hash slot's signed reading of the same bits.
  EXPECT_EQ(static_cast<std::int64_t>(model_hash(m)), -5686799828378175232LL);

  VarRef x = m.environment_id.add_variable("x", Vtype::Binary, std::nullopt).value();
  m.objective = linear(m.environment_id, {{x, 1.0}});
  EXPECT_EQ(model_hash(m), 0x036b615b79fc332aULL);
}

TEST(ModelHash, ConstraintOrderDoesNotMatterNamesDo) {
  Model a = named_m();
  VarRef x = a.environment_id.add_variable("x", Vtype::Integer, std::nullopt).value();
  Model b = a.deep_clone();
  // x belongs to a's environment, so this reference points at the same index in b's cloned
  // environment.
  VarRef bx(b.environment_id, x.index());
  // Adds the constraint v <= rhs under the given name. a and b receive the same three constraints
  // in different orders, and the hash sorts constraints by name, so both models hash equal.
  auto add = [](Model& m, const VarRef& v, const char* name, double rhs) {
    auto c = Constraint::new_(linear(m.environment_id, {{v, 1.0}}), rhs, Comparator::Le, name);
    ASSERT_TRUE(m.constraints.add(std::move(c).value(), std::nullopt).ok());
  };
  // "ab" sorts before "b"; "a" is a prefix of "ab" and comes first.
  add(a, x, "b", 1);
  add(a, x, "ab", 2);
  add(a, x, "a", 3);
  add(b, bx, "a", 3);
  add(b, bx, "b", 1);
  add(b, bx, "ab", 2);
  EXPECT_EQ(model_hash(a), model_hash(b));

  Model renamed = b.deep_clone();
  renamed.name = std::string("n");  // a move: assigning the literal trips a false -Wrestrict
  EXPECT_NE(model_hash(renamed), model_hash(b));
  Model other_constraint_name = named_m();
  // Starts from a copy of a's environment and points the objective at the copy, so everything in
  // this model shares one environment.
  other_constraint_name.environment_id = a.environment_id.deep_clone();
  other_constraint_name.objective.envidx = other_constraint_name.environment_id;
  VarRef ox(other_constraint_name.environment_id, x.index());
  add(other_constraint_name, ox, "a", 3);
  add(other_constraint_name, ox, "b", 1);
  // Only this name differs from a (ac instead of ab), and that alone changes the hash.
  add(other_constraint_name, ox, "ac", 2);
  EXPECT_NE(model_hash(other_constraint_name), model_hash(a));
}

TEST(ModelHash, EnvironmentContent) {
  Model a = named_m();
  a.environment_id.add_variable("x", Vtype::Binary, std::nullopt).value();
  a.environment_id.add_variable("y", Vtype::Binary, std::nullopt).value();
  Model b = named_m();
  b.environment_id.add_variable("y", Vtype::Binary, std::nullopt).value();
  b.environment_id.add_variable("x", Vtype::Binary, std::nullopt).value();
  EXPECT_NE(model_hash(a), model_hash(b));  // variables are fed by index

  const std::uint64_t before = model_hash(a);
  // A variable that no term uses still changes the hash, because the whole environment is fed.
  a.environment_id.add_variable("unused", Vtype::Spin, std::nullopt).value();
  EXPECT_NE(model_hash(a), before);
  // A deep copy has a new identity and the same hash.
  EXPECT_EQ(model_hash(a.deep_clone()), model_hash(a));
}

TEST(ModelHash, BoundsOnlyForIntegerAndReal) {
  // Returns the hash of a model m holding one variable v with the given type and bounds.
  auto with_var = [](Vtype vt, std::optional<LazyBounds> lb) {
    Model m = named_m();
    EXPECT_TRUE(m.environment_id.add_variable("v", vt, lb).ok());
    return model_hash(m);
  };
  const LazyBounds narrow{LazyBound::of(0), LazyBound::of(0.5)};
  // For InvertedBinary the bounds are not fed, so even explicit bounds leave the hash unchanged.
  EXPECT_EQ(with_var(Vtype::InvertedBinary, std::nullopt),
            with_var(Vtype::InvertedBinary, narrow));
  for (Vtype vt : {Vtype::Integer, Vtype::Real}) {
    // For Integer and Real, the default bounds hash differently from each of these three explicit
    // pairs, including both-unlimited.
    const std::uint64_t dflt = with_var(vt, std::nullopt);
    EXPECT_NE(dflt, with_var(vt, LazyBounds{LazyBound::of(1), LazyBound::unlimited()}));
    EXPECT_NE(dflt, with_var(vt, LazyBounds{LazyBound::of(0), LazyBound::of(10)}));
    EXPECT_NE(dflt, with_var(vt, LazyBounds{LazyBound::unlimited(), LazyBound::unlimited()}));
  }
}

TEST(ModelHash, StoredZerosAndSignedOffsets) {
  Model a = named_m();
  VarRef x = a.environment_id.add_variable("x", Vtype::Binary, std::nullopt).value();
  VarRef y = a.environment_id.add_variable("y", Vtype::Binary, std::nullopt).value();
  // y's two terms cancel to a stored zero, which hashes like the plain x objective in b.
  a.objective = linear(a.environment_id, {{x, 1.0}, {y, 1.0}, {y, -1.0}});
  Model b = a.deep_clone();
  b.objective = linear(b.environment_id, {{VarRef(b.environment_id, x.index()), 1.0}});
  EXPECT_EQ(model_hash(a), model_hash(b));
  // A quadratic part emptied by cancellation feeds the count 0, like none.
  Model c = a.deep_clone();
  c.objective = linear(c.environment_id, {{VarRef(c.environment_id, x.index()), 1.0}});
  c.objective.quadratic.emplace();
  c.objective.quadratic->entry(x.index(), y.index()) = 0.0;
  EXPECT_EQ(model_hash(c), model_hash(b));

  // -0.0 compares equal to 0.0 and is not written to a blob: it hashes as 0.0.
  b.objective.offset = -0.0;
  EXPECT_EQ(model_hash(a), model_hash(b));
  // A nonzero offset is fed, so 0.5 changes the hash.
  b.objective.offset = 0.5;
  EXPECT_NE(model_hash(a), model_hash(b));
}

TEST(ModelHash, HigherOrderTableOrderDoesNotMatter) {
  Model a = named_m();
  std::vector<VarRef> v;
  for (const char* n : {"a", "b", "c", "d"})
    v.push_back(a.environment_id.add_variable(n, Vtype::Integer, std::nullopt).value());
  Model b = a.deep_clone();
  // The list {1, 1, 2} repeats an index. a fills the lists in order and b in reverse, with each
  // list given the same value i + 1 in both.
  const std::vector<std::vector<std::uint32_t>> lists = {{0, 1, 2}, {0, 1}, {0, 1, 2, 3}, {1, 1, 2}};
  a.objective.higher_order.emplace();
  b.objective.higher_order.emplace();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    a.objective.higher_order->entry(lists[i]) += static_cast<double>(i + 1);
    const std::size_t j = lists.size() - 1 - i;
    b.objective.higher_order->entry(lists[j]) += static_cast<double>(j + 1);
  }
  EXPECT_EQ(model_hash(a), model_hash(b));
  // Raises that entry from 4 to 5, which is enough to change the hash.
  b.objective.higher_order->entry(std::vector<std::uint32_t>{1, 1, 2}) += 1.0;
  EXPECT_NE(model_hash(a), model_hash(b));
}

// The whole feeding order spelled out for a model with constraints, bounds
// and every term kind: constraints by unsigned name bytes ("z" < "\u00e9"),
// Le coded 0 and Ge 2, bounds only for the Real variable.
TEST(ModelHash, FeedingOrderSpelledOut) {
  Model m = Model::new_(std::string("f"), Sense::Max, SharedEnvironment());
  const auto& env = m.environment_id;
  VarRef b = env.add_variable("b", Vtype::Binary, std::nullopt).value();
  VarRef r = env.add_variable("r", Vtype::Real, LazyBounds{LazyBound::of(-1.5), LazyBound::unlimited()})
                 .value();
  m.objective = linear(env, {{b, 2.0}}, 0.5);
  m.objective.quadratic.emplace();
  // The entry is set as (r, b), that is (1, 0), and is fed below as (0, 1).
  m.objective.quadratic->entry(r.index(), b.index()) = 3.0;
  m.objective.higher_order.emplace();
  // The entry is set as [1, 0, 1] and fed as the sorted list [0, 1, 1], after its length 3.
  m.objective.higher_order->entry(std::vector<std::uint32_t>{1, 0, 1}) = 4.0;
  for (const char* name : {"\u00e9", "z"}) {
    // z gets rhs 7 with Le, and é, which is added first, gets 8 with Ge.
    const bool le = name[0] == 'z';
    auto c = Constraint::new_(linear(env, {{r, 1.0}}), le ? 7.0 : 8.0,
                              le ? Comparator::Le : Comparator::Ge, std::string(name));
    ASSERT_TRUE(m.constraints.add(std::move(c).value(), std::nullopt).ok());
  }

  ov::hashing::FxHasher h;
  // The expected stream starts with a 2, then the model tag, the name and the sense code, before
  // the objective.
  h.write_u64(2);
  h.write_tag("model");
  h.write_name("f");
  h.write_u64(1);  // Max
  h.write_tag("expr");
  h.write_f64(0.5);
  h.write_u64(1);  // linear: (0, 2.0)
  h.write_u64(0);
  h.write_f64(2.0);
  h.write_u64(1);  // quadratic: (0, 1, 3.0)
  h.write_u64(0);
  h.write_u64(1);
  h.write_f64(3.0);
  h.write_u64(1);  // higher-order: [0, 1, 1] -> 4.0
  h.write_u64(3);
  h.write_u64(0);
  h.write_u64(1);
  h.write_u64(1);
  h.write_f64(4.0);
  h.write_tag("constr");
  h.write_u64(2);
  // Each constraint feeds its name, then its expression, then its rhs and comparator code. The
  // expression is offset 0.0, one linear term (r at index 1 with 1.0), and zero quadratic and zero
  // higher-order terms.
  auto feed_constraint = [&](std::string_view name, double rhs, std::uint64_t code) {
    h.write_name(name);
    h.write_tag("expr");
    h.write_f64(0.0);
    h.write_u64(1);
    h.write_u64(1);
    h.write_f64(1.0);
    h.write_u64(0);
    h.write_u64(0);
    h.write_f64(rhs);
    h.write_u64(code);
  };
  // z is fed first even though it was added second.
  feed_constraint("z", 7.0, 0);
  feed_constraint("\u00e9", 8.0, 2);
  // The environment feeds its variable count, then for each variable its index, name and type
  // code. For the Real variable it also feeds the lower bound as a present flag 1 with its value,
  // then the upper bound as 0.
  h.write_tag("env");
  h.write_u64(2);
  h.write_u64(0);
  h.write_name("b");
  h.write_u64(1);  // Binary: no bounds
  h.write_u64(1);
  h.write_name("r");
  h.write_u64(4);  // Real
  h.write_u64(1);
  h.write_f64(-1.5);
  h.write_u64(0);  // unbounded
  EXPECT_EQ(model_hash(m), h.finish());
}

}  // namespace
