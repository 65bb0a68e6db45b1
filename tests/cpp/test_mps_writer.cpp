/*
 * Checks the MPS writer against exact expected text: the number format, whole small files, bound
 * lines for each vtype and bound shape, the order of rows, columns and QCMATRIX blocks, and the
 * messages of refused models. written and refusal wrap write_mps and turn its result into one
 * string each. model_on gives a minimizing model on a caller's environment. Some tests pass the
 * text to read_mps to show that extreme coefficients keep their values.
 */
#include "formats/mps/mps_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "formats/mps/mps_reader.hpp"
#include "mps_test_util.hpp"
#include "special_floats.hpp"

namespace ov::formats {
namespace {

using core::Comparator;
using core::Expression;
using core::Model;
using core::SharedEnvironment;
using core::Vtype;
using testing::add;
using testing::add_constraint;
using testing::add_product;
using testing::between;

// On a refusal this records a failure with the message and returns "", so the caller's own
// comparison fails as well.
std::string written(const Model& m) {
  Result<std::string> text = write_mps(m);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().display());
  return text.ok() ? *text : "";
}

// Returns the literal "written" on success, so a case that should have been refused prints a clear
// mismatch.
std::string refusal(const Model& m) {
  Result<std::string> text = write_mps(m);
  return text.ok() ? "written" : text.error().display();
}

// The default name "m" is what the expected texts show after NAME.
Model model_on(const SharedEnvironment& env, const char* name = "m") {
  return Model::new_(std::string(name), core::Sense::Min, env);
}

TEST(MpsNumber, Texts) {
  // The cases show plain decimals with no exponent and ".0" after whole values. 9007199254740993.0
  // is 2^53 + 1, which is not representable, so the literal is 2^53 and prints as
  // 9007199254740992.0.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3.0"},
      {-2.0, "-2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {10.0, "10.0"},
      {1e23, "99999999999999991611392.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {0.1, "0.1"},
      {2.5, "2.5"},
      {-1.25, "-1.25"},
      {1e-7, "0.0000001"},
      {1e-20, "0.00000000000000000001"},
      {2.9999999999999996, "2.9999999999999996"},
      {kNaN, "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_mps_number(c.value), c.text) << c.text;
}

TEST(MpsWriter, WorkedExample) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Binary);
  const auto n = add(env, "n", Vtype::Integer, between(0.0, 10.0));
  const auto y = add(env, "y", Vtype::Real);
  Model m = model_on(env, "demo");
  // The constant shows up as the OBJ right-hand side with its sign flipped: 4.0 is written as
  // -4.0.
  m.objective.offset = 4.0;
  m.objective.linear.add(x.index(), 1.0);
  m.objective.linear.add(n.index(), 3.0);
  m.objective.linear.add(y.index(), 2.5);
  // A product of two different variables goes to QUADOBJ unchanged at 1.5. Only squares are
  // doubled.
  add_product(m.objective, x, n, 1.5);
  Expression cap(env);
  cap.linear.add(x.index(), 1.0);
  cap.linear.add(n.index(), 2.0);
  cap.linear.add(y.index(), 1.0);
  add_constraint(m, "cap", std::move(cap), Comparator::Le, 8.0);

  // Integer n sits between the INTORG and INTEND markers and gets LI 0.0 and UI 10.0. Binary x is
  // outside the markers and gets a BV line. Real y with default bounds gets no bound line. Columns
  // appear in name order n, x, y.
  EXPECT_EQ(written(m),
            "NAME          demo\n"
            "OBJSENSE\n"
            " MIN\n"
            "ROWS\n"
            " N  OBJ\n"
            " L  cap\n"
            "COLUMNS\n"
            "    MARK0000  'MARKER'                 'INTORG'\n"
            "    n  OBJ  3.0\n"
            "    n  cap  2.0\n"
            "    MARK0000  'MARKER'                 'INTEND'\n"
            "    x  OBJ  1.0\n"
            "    x  cap  1.0\n"
            "    y  OBJ  2.5\n"
            "    y  cap  1.0\n"
            "RHS\n"
            "    RHS1      cap  8.0\n"
            "    RHS1      OBJ  -4.0\n"
            "BOUNDS\n"
            " BV BND1      x\n"
            " LI BND1      n  0.0\n"
            " UI BND1      n  10.0\n"
            "QUADOBJ\n"
            "    x  n  1.5\n"
            "ENDATA");
}

TEST(MpsWriter, EmptyModel) {
  // A model without a name is written as "unnamed". An empty model still writes every section
  // header, and no newline follows ENDATA.
  EXPECT_EQ(written(Model::with_new_environment(std::nullopt)),
            "NAME          unnamed\nOBJSENSE\n MIN\nROWS\n N  OBJ\nCOLUMNS\nRHS\nBOUNDS\nENDATA");
  // An empty name leaves nothing after the ten blanks of the NAME line.
  Model m = Model::with_new_environment(std::string());
  m.sense = core::Sense::Max;
  // An offset of -1.5 becomes an OBJ right-hand side of 1.5.
  m.objective.offset = -1.5;
  EXPECT_EQ(written(m),
            "NAME          \nOBJSENSE\n MAX\nROWS\n N  OBJ\nCOLUMNS\nRHS\n    RHS1      OBJ  1.5\n"
            "BOUNDS\nENDATA");
}

// Quadratic terms: the objective's triangle with doubled squares, the
// constraint's whole matrix, and columns for variables in quadratic terms
// only (zero entries, in the markers when Integer).
TEST(MpsWriter, QuadraticTerms) {
  SharedEnvironment env;
  const auto y = add(env, "y", Vtype::Real);
  const auto z = add(env, "z", Vtype::Real);
  // k appears only in the constraint's square, yet it gets a zero OBJ entry inside the markers so
  // that its column and bounds exist.
  const auto k = add(env, "k", Vtype::Integer, between(-3.0, 4.0));
  Model m = model_on(env);
  add_product(m.objective, y, y, 2.0);
  add_product(m.objective, y, z, 3.0);
  Expression q(env);
  add_product(q, y, y, 2.0);
  add_product(q, y, z, 3.0);
  add_product(q, k, k, 1.0);
  add_constraint(m, "q", std::move(q), Comparator::Ge, 1.0);

  // Worked values: objective y*y at 2.0 becomes QUADOBJ 4.0, and y*z at 3.0 stays 3.0 as one
  // upper-triangle entry. In QCMATRIX, y*y stays 2.0 and y*z at 3.0 is split into y z 1.5 and z y
  // 1.5.
  EXPECT_EQ(written(m),
            "NAME          m\nOBJSENSE\n MIN\nROWS\n N  OBJ\n G  q\nCOLUMNS\n"
            "    MARK0000  'MARKER'                 'INTORG'\n"
            "    k  OBJ  0.0\n"
            "    MARK0000  'MARKER'                 'INTEND'\n"
            "    y  OBJ  0.0\n"
            "    z  OBJ  0.0\n"
            "RHS\n    RHS1      q  1.0\n"
            "BOUNDS\n LI BND1      k  -3.0\n UI BND1      k  4.0\n"
            "QUADOBJ\n    y  y  4.0\n    y  z  3.0\n"
            "QCMATRIX   q\n    y  y  2.0\n    y  z  1.5\n    z  y  1.5\n    k  k  1.0\n"
            "ENDATA");
}

// The sections between COLUMNS and BOUNDS of a model over a, b, c, d with
// one constraint per name given, lhs the sum of the variables.
TEST(MpsWriter, RowsColumnsAndMarkers) {
  SharedEnvironment env;
  // Variables are added in the order d, c, b, a, but the expected columns are a, b, c, d.
  const auto d = add(env, "d", Vtype::Integer);
  const auto c = add(env, "c", Vtype::Integer);
  const auto b = add(env, "b", Vtype::Real);
  const auto a = add(env, "a", Vtype::Integer);
  add(env, "unused", Vtype::Integer);
  Model m = model_on(env);
  Expression sum(env);
  for (const auto* v : {&a, &b, &c, &d}) sum.linear.add(v->index(), 1.0);
  // Because constraints take OBJ and OBJ1, the expected objective row is OBJ2.
  add_constraint(m, "OBJ", sum, Comparator::Eq, 0.0);
  add_constraint(m, "OBJ1", sum, Comparator::Le, 1.0);
  // A constraint without a name (the collection never makes one, a writer
  // of the map may).
  core::Constraint unnamed = core::Constraint::new_(sum, 2.0, Comparator::Ge, "x").value();
  unnamed.name.clear();
  m.constraints.data.emplace("", std::move(unnamed));

  const std::string text = written(m);
  // Markers open for a, close before Real b and open again for c and d: one INTORG/INTEND pair for
  // each run of Integer columns.
  EXPECT_NE(text.find("ROWS\n N  OBJ2\n E  OBJ\n L  OBJ1\n G  C2\nCOLUMNS\n"
                      "    MARK0000  'MARKER'                 'INTORG'\n"
                      "    a  OBJ  1.0\n    a  OBJ1  1.0\n    a  C2  1.0\n"
                      "    MARK0000  'MARKER'                 'INTEND'\n"
                      "    b  OBJ  1.0\n    b  OBJ1  1.0\n    b  C2  1.0\n"
                      "    MARK0000  'MARKER'                 'INTORG'\n"
                      "    c  OBJ  1.0\n    c  OBJ1  1.0\n    c  C2  1.0\n"
                      "    d  OBJ  1.0\n    d  OBJ1  1.0\n    d  C2  1.0\n"
                      "    MARK0000  'MARKER'                 'INTEND'\n"
                      "RHS\n    RHS1      OBJ  0.0\n    RHS1      OBJ1  1.0\n"
                      "    RHS1      C2  2.0\nBOUNDS\n"),
            std::string::npos)
      << text;
  // A variable in no term gets no column and no bound line.
  EXPECT_EQ(text.find("unused"), std::string::npos);
}

TEST(MpsWriter, BoundLines) {
  const struct {
    Vtype vtype;
    std::optional<core::LazyBounds> bounds;
    const char* lines;
  } cases[] = {
      {Vtype::Binary, std::nullopt, " BV BND1      v\n"},
      {Vtype::Integer, between(std::nullopt, std::nullopt), " FR BND1      v\n"},
      {Vtype::Integer, between(std::nullopt, 7.0), " MI BND1      v\n UI BND1      v  7.0\n"},
      {Vtype::Integer, std::nullopt, " LI BND1      v  0.0\n"},
      {Vtype::Integer, between(3.0, 3.0), " FX BND1      v  3.0\n"},
      {Vtype::Integer, between(-5.0, 20.0), " LI BND1      v  -5.0\n UI BND1      v  20.0\n"},
      {Vtype::Real, between(std::nullopt, std::nullopt), " FR BND1      v\n"},
      {Vtype::Real, between(std::nullopt, 7.0), " MI BND1      v\n UP BND1      v  7.0\n"},
      {Vtype::Real, std::nullopt, ""},
      {Vtype::Real, between(-0.0, std::nullopt), ""},
      {Vtype::Real, between(0.0, 2.5), " UP BND1      v  2.5\n"},
      {Vtype::Real, between(-5.0, std::nullopt), " LO BND1      v  -5.0\n"},
      {Vtype::Real, between(3.0, 3.0), " LO BND1      v  3.0\n UP BND1      v  3.0\n"},
  };
  for (const auto& c : cases) {
    SharedEnvironment env;
    const auto v = add(env, "v", c.vtype, c.bounds);
    Model m = model_on(env);
    m.objective.linear.add(v.index(), 1.0);
    const std::string text = written(m);
    // +7 skips "BOUNDS\n" and the length leaves out the final "ENDATA" (6 bytes). With no
    // quadratic terms, only the bound lines remain.
    const std::size_t from = text.find("BOUNDS\n") + 7;
    EXPECT_EQ(text.substr(from, text.size() - from - 6), c.lines) << c.lines;
  }
}

TEST(MpsWriter, QcMatrixBlocksInByteOrderOfRows) {
  SharedEnvironment env;
  const auto y = add(env, "y", Vtype::Real);
  Model m = model_on(env);
  for (const char* name : {"c2", "c10"}) {
    Expression e(env);
    add_product(e, y, y, 1.0);
    add_constraint(m, name, std::move(e), Comparator::Le, 1.0);
  }
  const std::string text = written(m);
  // Blocks follow byte order: "c10" comes first because '1' < '2', not by numeric value.
  EXPECT_LT(text.find("QCMATRIX   c10"), text.find("QCMATRIX   c2"));
}

TEST(MpsWriter, LongNamesWrittenWhole) {
  SharedEnvironment env;
  const auto v = add(env, "long_variable_name", Vtype::Real);
  Model m = model_on(env, "a model name");
  Expression e(env);
  e.linear.add(v.index(), 1.0);
  add_constraint(m, "capacity_limit", std::move(e), Comparator::Le, 1.0);
  const std::string text = written(m);
  // rfind at position 0 checks that the text starts with this line.
  EXPECT_EQ(text.rfind("NAME          a model name\n", 0), 0u);
  // Names longer than the classic fixed fields are written in full, separated by two blanks.
  EXPECT_NE(text.find("\n    long_variable_name  capacity_limit  1.0\n"), std::string::npos);
}

TEST(MpsWriter, Refusals) {
  const std::string head = "translation error: MPS files cannot contain ";
  const testing::ModelCase cases[] = {
      {"unused spin", [](Model&, const SharedEnvironment& env) { add(env, "s", Vtype::Spin); },
       head + "variables of type Spin"},
      {"unused inverted binary",
       [](Model&, const SharedEnvironment& env) { add(env, "x", Vtype::Binary).not_().value(); },
       head + "variables of type InvertedBinary"},
      {"higher-order objective",
       [](Model& m, const SharedEnvironment& env) {
         const auto x = add(env, "x", Vtype::Real);
         m.objective = core::varref::pow(x, 3).value();
       },
       head + "higher-order objective terms"},
      {"higher-order constraint",
       [](Model& m, const SharedEnvironment& env) {
         const auto x = add(env, "x", Vtype::Real);
         add_constraint(m, "c", core::varref::pow(x, 3).value(), Comparator::Le, 1.0);
       },
       head + "higher-order constraint terms"},
      {"NaN coefficient",
       [](Model& m, const SharedEnvironment& env) {
         m.objective.linear.add(add(env, "x", Vtype::Real).index(), kNaN);
       },
       head + "non-finite coefficients: NaN in row OBJ"},
      {"infinite coefficient",
       [](Model& m, const SharedEnvironment& env) {
         Expression e(env);
         const auto x = add(env, "x", Vtype::Real);
         add_product(e, x, x, -kInf);
         add_constraint(m, "c", std::move(e), Comparator::Le, 1.0);
       },
       head + "non-finite coefficients: -inf in row c"},
      {"infinite constant",
       [](Model& m, const SharedEnvironment&) { m.objective.offset = kInf; },
       head + "a non-finite objective constant: inf"},
      {"NaN right-hand side",
       [](Model& m, const SharedEnvironment& env) {
         add_constraint(m, "c", Expression(env), Comparator::Le, kNaN);
       },
       head + "NaN right-hand sides: row c"},
      {"row name with white space",
       [](Model& m, const SharedEnvironment& env) {
         // The expected message counts the two bytes after 'a' as white space.
         add_constraint(m, "a\xC2\xA0" "b", Expression(env), Comparator::Le, 1.0);
       },
       head + "constraint names with white space: 'a\xC2\xA0" "b'"},
      {"row name with MARKER",
       [](Model& m, const SharedEnvironment& env) {
         add_constraint(m, "theMARKER", Expression(env), Comparator::Le, 1.0);
       },
       head + "constraint names with MARKER: 'theMARKER'"},
      {"model name with a line break",
       [](Model& m, const SharedEnvironment&) { m.name = "two\nlines"; },
       head + "a model name with a line break"},
  };
  // case_model builds a fresh model for each case from its lambda.
  for (const auto& c : cases) EXPECT_EQ(refusal(testing::case_model(c)), c.expected) << c.what;
}

// QUADOBJ holds the objective's squares doubled: up to DBL_MAX / 2 they read
// back exactly, one step above the doubled value is infinite and refused
// where a non-finite coefficient is (before the term's variables are looked
// up). Products of two variables and QCMATRIX entries are not doubled.
TEST(MpsWriter, CoefficientsWrittenDoubled) {
  constexpr double kHalfMax = std::numeric_limits<double>::max() / 2;
  // The next double above DBL_MAX / 2. Doubling it overflows to infinity, while DBL_MAX / 2
  // doubled is exactly DBL_MAX.
  const double above = std::nextafter(kHalfMax, kInf);
  const std::string too_large =
      "translation error: MPS files cannot contain coefficients too large to be written doubled in row OBJ";
  struct Case {
    double c;
    bool square;
    bool in_objective;
    std::string expected;  // "" when written and read back equal
  };
  const Case cases[] = {
      {kHalfMax, true, true, ""},      {-kHalfMax, true, true, ""},
      {above, true, true, too_large},  {-above, true, true, too_large},
      {above, false, true, ""},        {-above, false, true, ""},
      {above, true, false, ""},        {-above, true, false, ""},
  };
  for (const Case& c : cases) {
    SharedEnvironment env;
    const auto x = add(env, "x", Vtype::Real);
    const auto y = add(env, "y", Vtype::Real);
    Model m = model_on(env);
    Expression e(env);
    // A square uses x twice; otherwise the product is x*y.
    add_product(e, x, c.square ? x : y, c.c);
    if (c.in_objective) {
      m.objective = e.clone();
    } else {
      add_constraint(m, "c", e.clone(), Comparator::Le, 1.0);
    }
    const std::string what = std::string(std::signbit(c.c) ? "-" : "+") +
                             (c.c == kHalfMax || c.c == -kHalfMax ? "DBL_MAX / 2" : "above") +
                             (c.square ? " square" : " product") +
                             (c.in_objective ? " in the objective" : " in a constraint");
    if (!c.expected.empty()) {
      // A deleted variable of the same term would be reported after it.
      ASSERT_TRUE(env.remove_variable(x.index()));
      EXPECT_EQ(refusal(m), c.expected) << what;
      continue;
    }
    const Result<Model> back = read_mps(written(m));
    ASSERT_TRUE(back.ok()) << what << ": " << back.error().display();
    // The model has only one constraint, so its lhs is at position 0.
    const Expression& read = c.in_objective ? back->objective : back->constraints.at_position(0).second.lhs;
    EXPECT_TRUE(e.matches_by_name(read).value()) << what << ": " << testing::describe(*back);
  }
}

// The vtypes of the whole environment are checked before any term.
TEST(MpsWriter, VtypeCheckComesFirst) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Real);
  // s is in no term, and the objective holds an x cubed term, yet only the Spin refusal is
  // reported.
  add(env, "s", Vtype::Spin);
  Model m = model_on(env);
  m.objective = core::varref::pow(x, 3).value();
  EXPECT_EQ(refusal(m), "translation error: MPS files cannot contain variables of type Spin");
}

TEST(MpsWriter, DeletedVariableIsAnErrorNotAFault) {
  SharedEnvironment env;
  const auto x = add(env, "x", Vtype::Real);
  Model m = model_on(env);
  m.objective.linear.add(x.index(), 1.0);
  // The objective still holds a term on index 0, which no longer names a variable. write_mps
  // returns the lookup's message with that index.
  ASSERT_TRUE(env.remove_variable(x.index()));
  EXPECT_EQ(refusal(m), "variable does not exist: 0");
}

}  // namespace
}  // namespace ov::formats
