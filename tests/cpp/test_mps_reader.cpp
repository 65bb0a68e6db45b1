/*
 * Runs read_mps over tables of MPS text, where each case names what it exercises, gives the input,
 * and gives the expected outcome as one string. A successful read becomes testing::describe's line
 * of name, sense, objective, constraints and variables separated by '|'. A failure becomes its
 * error text, so a single comparison covers both outcomes. The tables cover line and section
 * handling, objective sense, row, column and RHS fields, integer markers and bounds, quadratic
 * sections, and names with variable order.
 */
#include "formats/mps/mps_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mps_test_util.hpp"

namespace ov::formats {
namespace {

// The model's description, or the error's text.
std::string outcome(std::string_view text) {
  // Using one string for either outcome lets a table mix models with errors. If a read succeeds
  // where an error was expected, the mismatch shows up as the model's description.
  Result<core::Model> m = read_mps(text);
  return m.ok() ? testing::describe(*m) : m.error().display();
}

struct Case {
  const char* what;
  std::string text;
  std::string expected;
};

// EXPECT carries on after a mismatch, so every case runs and each failure is labelled with its
// what text.
void run(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(outcome(c->text), c->expected) << c->what;
}

// kRows declares the objective row obj and one L row c. kModel adds column x with 1 in obj and 2
// in c. kPlain therefore expects the name unnamed, sense Min, objective x, constraint 2 x <= 0,
// and x Real in [0, inf].
const std::string kRows = "ROWS\n N obj\n L c\n";
const std::string kModel = kRows + "COLUMNS\n x obj 1 c 2\n";
const std::string kPlain = "unnamed|Min|x|c: 2 x <= 0; |x Real [0, inf]; ";
// Translation errors carry this prefix. Naming and variable lookup errors in the later tables come
// without it.
const std::string kErr = "translation error: ";

// kPlain under another model name.
std::string named(std::string name) { return name.append(kPlain, 7); }

// A keyword line with more fields stays data of the current section, so "ROWS 1" fails as row type
// 'R'. The table expects a bare RANGES to be an RHS line inside RHS but an unsupported section
// after COLUMNS. After ENDATA a data line stops reading, so the later ROWS is never seen, while a
// header there reopens its section. With only an N row, an RHS of 2.5 on it becomes the constant
// −2.5.
TEST(MpsReader, LinesAndHeaders) {
  const Case cases[] = {
      {"comments and blank lines anywhere, CRLF",
       "* head\r\n\r\n  \t\r\n" + kRows + "* mid\nCOLUMNS\r\n x obj 1 c 2\r\nENDATA\n  * tail\n\n",
       kPlain},
      {"keywords in any case, BOUND", "rows\n N obj\n L c\ncolumns\n x obj 1 c 2\nbound\n UP b x 3\nEndata",
       "unnamed|Min|x|c: 2 x <= 0; |x Real [0, 3]; "},
      {"a keyword with more on its line is data", kRows + "ROWS 1\n", kErr + "Invalid row type 'R'"},
      {"any order of sections", "RHS\n r c 5\nCOLUMNS\n x obj 1 c 2\nROWS\n N obj\n L c\n",
       "unnamed|Min|x|c: 2 x <= 5; |x Real [0, inf]; "},
      {"NAME takes the rest of its line", "NAME my  model\n" + kModel + "NAME\n",
       named("my  model")},
      {"a later NAME replaces", "NAME a\nNAME b\n" + kModel, named("b")},
      {"an indented name1 column is no header", kRows + "COLUMNS\n name1 obj 1\n x obj 1 c 2\n",
       "unnamed|Min|name1 + x|c: 2 x <= 0; |name1 Real [0, inf]; x Real [0, inf]; "},
      {"a name1 column at the line's start is no header: NAME counts as a whole word",
       kRows + "COLUMNS\nname1 obj 1\n x obj 1 c 2\n",
       "unnamed|Min|name1 + x|c: 2 x <= 0; |name1 Real [0, inf]; x Real [0, inf]; "},
      {"an unindented NAME line in COLUMNS is a header",
       kRows + "COLUMNS\n x obj 1 c 2\nName other\n y obj 1\n", named("other")},
      {"after ENDATA a data line ends the reading", kModel + "ENDATA\n y obj 1\nROWS\n N z\n", kPlain},
      {"after ENDATA a header reopens its section", kModel + "ENDATA\nCOLUMNS\n y obj 1\n",
       "unnamed|Min|x + y|c: 2 x <= 0; |x Real [0, inf]; y Real [0, inf]; "},
      {"content before the first section", " x obj 1\n" + kModel,
       kErr + "Unexpected content before first section: x obj 1"},
      {"RANGES after RHS", kModel + "RHS\n r c 1\nRANGES\n r c 2\n", kErr + "Invalid RHS line: RANGES"},
      {"RANGES after COLUMNS", kModel + "RANGES\n", kErr + "Unsupported section: RANGES"},
      {"SOS unindented with more fields", kModel + "SOS s1\n", kErr + "Unsupported section: SOS"},
      {"no N row", "ROWS\n L c\nCOLUMNS\n x c 1\n", kErr + "No objective row found in MPS file"},
      {"no ROWS", "NAME x\n", kErr + "No objective row found in MPS file"},
      {"empty text", "", kErr + "No objective row found in MPS file"},
      {"an N row and nothing else", "ROWS\n N obj\nRHS\n r obj 2.5\n", "unnamed|Min|-2.5||"},
  };
  run(std::begin(cases), std::end(cases));
}

// The OBJSENSE header's own value counts only as MAX or MAXIMIZE in capitals, and a lower-case max
// there changes nothing. Data lines under OBJSENSE are matched in any case, and the last one wins.
// An unknown word such as MAXIMUM is an error, and an indented "OBJSENSE MAX" is taken whole as
// one sense word.
TEST(MpsReader, Sense) {
  const std::string max = "unnamed|Max|x|c: 2 x <= 0; |x Real [0, inf]; ";
  const Case cases[] = {
      {"none", kModel, kPlain},
      {"header MAX, later lines ignored", "OBJSENSE MAX\n  nonsense\n" + kModel, max},
      {"header MAXIMIZE", "OBJSENSE MAXIMIZE\n" + kModel, max},
      {"header max in lower case changes nothing", "OBJSENSE max\n" + kModel, kPlain},
      {"then a data line max", "OBJSENSE max\n  max\n" + kModel, max},
      {"data lines: the last wins", "OBJSENSE\n  MAX\n  MIN\n" + kModel, kPlain},
      {"data line MAXIMUM", "OBJSENSE\n  MAXIMUM\n" + kModel, kErr + "Unexpected sense: MAXIMUM"},
      {"indented OBJSENSE MAX is no header", "OBJSENSE\n  OBJSENSE MAX\n" + kModel,
       kErr + "Unexpected sense: OBJSENSE MAX"},
  };
  run(std::begin(cases), std::end(cases));
}

// Row types accept LE and lower-case letters. Constraints keep the order of their first
// declaration (b before a) but take the type of the last one, so b ends as L. Only the first N row
// is the objective; other N rows and undeclared rows drop their entries. The objective's RHS
// enters negated, giving x − 5. Coefficients must be finite, +1.5E1 reads as 15 and .5e-1 as 0.05,
// and an infinite RHS is kept while NaN is refused.
TEST(MpsReader, RowsColumnsAndRhs) {
  const Case cases[] = {
      {"LE declares an L row", "ROWS\n N obj\n LE c\nCOLUMNS\n x c 1\n",
       "unnamed|Min|0|c: x <= 0; |x Real [0, inf]; "},
      {"rows in ROWS order, types as the last declaration", "ROWS\n N obj\n g b\n e a\n L b\nCOLUMNS\n x a 1 b 1\n",
       "unnamed|Min|0|b: x <= 0; a: x = 0; |x Real [0, inf]; "},
      {"row type X", "ROWS\n X c\n", kErr + "Invalid row type 'X'"},
      {"row type of a multi-byte character", "ROWS\n \xC3\xA9 c\n", kErr + "Invalid row type '\xC3\xA9'"},
      {"ROWS line of one field", "ROWS\n N\n", kErr + "Invalid ROWS line: N"},
      {"4 fields ignore the fourth", kRows + "COLUMNS\n x c 1 obj\n",
       "unnamed|Min|0|c: x <= 0; |x Real [0, inf]; "},
      {"a repeated pair keeps the later value", kRows + "COLUMNS\n x c 1\n x c 3\n",
       "unnamed|Min|0|c: 3 x <= 0; |x Real [0, inf]; "},
      {"undeclared rows and other N rows dropped", "ROWS\n N obj\n N free\n L c\nCOLUMNS\n x c 1 d 2\n x free 4\nRHS\n r d 1 free 3\n",
       "unnamed|Min|0|c: x <= 0; |x Real [0, inf]; "},
      {"first N row is the objective, its RHS the constant", "ROWS\n N obj\n N other\nCOLUMNS\n x obj 1 other 2\nRHS\n r obj 5 other 7\n",
       "unnamed|Min|x - 5||x Real [0, inf]; "},
      {"COLUMNS line of two fields", kRows + "COLUMNS\n x c\n", kErr + "Invalid COLUMNS line: x c"},
      {"decimal comma", kRows + "COLUMNS\n x c 1,5\n", kErr + "Invalid coefficient: 1,5"},
      {"second pair checked", kRows + "COLUMNS\n x c 1 obj 1..5\n", kErr + "Invalid coefficient: 1..5"},
      {"NaN coefficient", kRows + "COLUMNS\n x c nan\n", kErr + "Invalid coefficient: nan"},
      {"infinite coefficient", kRows + "COLUMNS\n x c -Infinity\n", kErr + "Invalid coefficient: -Infinity"},
      {"overflowing coefficient", kRows + "COLUMNS\n x c 1e400\n", kErr + "Invalid coefficient: 1e400"},
      {"number forms", kRows + "COLUMNS\n x c +1.5E1 obj .5e-1\n",
       "unnamed|Min|0.05 x|c: 15 x <= 0; |x Real [0, inf]; "},
      {"RHS line of two fields", kModel + "RHS\n c 1\n", kErr + "Invalid RHS line: c 1"},
      {"RHS NaN", kModel + "RHS\n r c NaN\n", kErr + "Invalid RHS value: NaN"},
      {"RHS infinite", kModel + "RHS\n r c inf\n", "unnamed|Min|x|c: 2 x <= inf; |x Real [0, inf]; "},
      {"RHS second pair, later values win", kModel + "RHS\n r c 1 c 2\n r c 3 obj x\n",
       kErr + "Invalid RHS value: x"},
      {"RHS on the objective", kModel + "RHS\n r obj 5\n", "unnamed|Min|x - 5|c: 2 x <= 0; |x Real [0, inf]; "},
  };
  run(std::begin(cases), std::end(cases));
}

// Columns between INTORG and INTEND become integer. Without bounds, or with an upper bound of 1,
// they read as Binary [0, 1], while UP 10 gives Integer [0, 10]. Integer bounds must be whole
// numbers, and a binary's bounds must stay 0 and 1, though MI after BV leaves it binary. UP alone
// keeps the lower bound 0, giving [0, −5], but after MI the lower bound is −inf. Bound type
// letters are matched in any case, as li shows.
TEST(MpsReader, MarkersAndBounds) {
  const std::string cols = kRows + "COLUMNS\n";
  // Only x lies inside the markers, so y stays Real. A lower-case 'marker' is no marker, so that
  // line reads 'INTORG' as a coefficient.
  const std::string intx = cols + " M 'MARKER' 'INTORG'\n x c 1\n M 'MARKER' 'INTEND'\n y c 1\n";
  const Case cases[] = {
      {"marker integer without bounds is binary", intx + "BOUNDS\n",
       "unnamed|Min|0|c: x + y <= 0; |x Binary [0, 1]; y Real [0, inf]; "},
      {"marker integer with UP 10", intx + "BOUNDS\n UP b x 10\n",
       "unnamed|Min|0|c: x + y <= 0; |x Integer [0, 10]; y Real [0, inf]; "},
      {"marker integer with UP 1", intx + "BOUNDS\n UP b x 1\n",
       "unnamed|Min|0|c: x + y <= 0; |x Binary [0, 1]; y Real [0, inf]; "},
      {"marker integer with LO 0.5", intx + "BOUNDS\n LO b x 0.5\n",
       kErr + "Invalid bound for integer variable 'x'. Is 0.5, expected integer"},
      {"marker words case-sensitive", cols + " M 'marker' 'INTORG'\n",
       kErr + "Invalid coefficient: 'INTORG'"},
      {"BV, then MI keeps it binary", cols + " x c 1\nBOUNDS\n BV b x\n MI b x\n",
       "unnamed|Min|0|c: x <= 0; |x Binary [0, 1]; "},
      {"BV then UP 2", cols + " x c 1\nBOUNDS\n BV b x\n UP b x 2\n",
       kErr + "Invalid upper bound for binary variable 'x'. Is 2, expected 1"},
      {"BV then LO -1", cols + " x c 1\nBOUNDS\n BV b x\n LO b x -1\n",
       kErr + "Invalid lower bound for binary variable 'x'. Is -1, expected 0"},
      {"LI UI", cols + " x c 1\nBOUNDS\n li b x -5\n UI b x 20\n",
       "unnamed|Min|0|c: x <= 0; |x Integer [-5, 20]; "},
      {"UP -5 keeps lower 0", cols + " x c 1\nBOUNDS\n UP b x -5\n",
       "unnamed|Min|0|c: x <= 0; |x Real [0, -5]; "},
      {"MI then UP -5", cols + " x c 1\nBOUNDS\n MI b x\n UP b x -5\n",
       "unnamed|Min|0|c: x <= 0; |x Real [-inf, -5]; "},
      {"FR", cols + " x c 1\nBOUNDS\n FR b x 7\n", "unnamed|Min|0|c: x <= 0; |x Real [-inf, inf]; "},
      {"PL after UP", cols + " x c 1\nBOUNDS\n UP b x 3\n PL b x\n",
       "unnamed|Min|0|c: x <= 0; |x Real [0, inf]; "},
      {"FX", cols + " x c 1\nBOUNDS\n FX b x 2.5\n", "unnamed|Min|0|c: x <= 0; |x Real [2.5, 2.5]; "},
      {"infinite values are unbounded sides", cols + " x c 1\nBOUNDS\n LO b x -inf\n UP b x +inf\n",
       "unnamed|Min|0|c: x <= 0; |x Real [-inf, inf]; "},
      {"+inf below", cols + " x c 1\nBOUNDS\n LO b x inf\n", kErr + "Invalid bound value: inf"},
      {"-inf above", cols + " x c 1\nBOUNDS\n UI b x -inf\n", kErr + "Invalid bound value: -inf"},
      {"FX infinite", cols + " x c 1\nBOUNDS\n FX b x -inf\n", kErr + "Invalid bound value: -inf"},
      {"NaN bound", cols + " x c 1\nBOUNDS\n UP b x nan\n", kErr + "Invalid bound value: nan"},
      {"LO without value", cols + " x c 1\nBOUNDS\n LO b x\n", kErr + "Missing value for LO bound: LO b x"},
      {"type XX", cols + " x c 1\nBOUNDS\n XX b x 1\n", kErr + "Invalid bound type: XX"},
      {"BOUNDS line of two fields", cols + " x c 1\nBOUNDS\n UP x\n", kErr + "Invalid BOUNDS line: UP x"},
      {"bounds of a name COLUMNS never named", cols + " x c 1\nBOUNDS\n BV b z\n LI b w 2\n",
       "unnamed|Min|0|c: x <= 0; |x Real [0, inf]; "},
  };
  run(std::begin(cases), std::end(cases));
}

// In QUADOBJ a diagonal entry is halved, so 4 becomes 2 x^2. Off-diagonal entries are summed as
// given, so 3 + 3 gives 6 x y. QCMATRIX entries stand as written, so 1.5 + 1.5 gives 3 x y, and a
// QCMATRIX for the objective or an undeclared row is dropped. For binary x, 2 x^2 folds into the
// linear term, giving 1 + 2 = 3 x.
TEST(MpsReader, QuadraticSections) {
  const std::string cols = kRows + "COLUMNS\n x obj 1\n y c 1\n";
  const std::string vars = "|x Real [0, inf]; y Real [0, inf]; ";
  const Case cases[] = {
      {"QUADOBJ diagonal halved", cols + "QUADOBJ\n x x 4\n", "unnamed|Min|2 x^2 + x|c: y <= 0; " + vars},
      {"QUADOBJ both triangles count twice", cols + "QUADOBJ\n x y 3\n y x 3\n",
       "unnamed|Min|6 x y + x|c: y <= 0; " + vars},
      {"QCMATRIX as it stands", cols + "QCMATRIX c\n x x 4\n x y 1.5\n y x 1.5\n",
       "unnamed|Min|x|c: 4 x^2 + 3 x y + y <= 0; " + vars},
      {"QCMATRIX of a row that is no constraint", cols + "QCMATRIX obj\n x x 4\nQCMATRIX d\n z z 1\n",
       "unnamed|Min|x|c: y <= 0; " + vars},
      {"binary square adds to the linear term",
       kRows + "COLUMNS\n x obj 1\nBOUNDS\n BV b x\nQUADOBJ\n x x 4\n", "unnamed|Min|3 x|c: 0 <= 0; |x Binary [0, 1]; "},
      {"QCMATRIX without a name", cols + "QCMATRIX\n", kErr + "QCMATRIX section requires constraint name"},
      {"QUADOBJ line of two fields", cols + "QUADOBJ\n x 1\n",
       kErr + "Invalid quadratic line (expected 3 parts): x 1"},
      {"quadratic NaN", cols + "QUADOBJ\n x y NaN\n", kErr + "Invalid quadratic coefficient: NaN"},
      {"quadratic infinity", cols + "QCMATRIX c\n x y inf\n", kErr + "Invalid quadratic coefficient: inf"},
      {"a quadratic entry on a name without column", cols + "QUADOBJ\n x z 1\n",
       "variable does not exist: z"},
  };
  run(std::begin(cases), std::end(cases));
}

// Variables are listed in byte order of their names, so upper-case Z precedes a and b. Invalid
// column or row names fail with the model's naming errors, without the translation prefix. The row
// name inflow is refused because it starts with inf.
TEST(MpsReader, NamesAndVariableOrder) {
  const Case cases[] = {
      {"variables in byte order", kRows + "COLUMNS\n b c 1\n a c 1\n Z c 1\n",
       "unnamed|Min|0|c: Z + a + b <= 0; |Z Real [0, inf]; a Real [0, inf]; b Real [0, inf]; "},
      {"column 1x", kRows + "COLUMNS\n 1x c 1\n",
       "variable name '1x' invalid: must start with an alphabetic character."},
      {"row inflow", "ROWS\n N obj\n L inflow\nCOLUMNS\n x inflow 1\n",
       "constraint name invalid: constraint names cannot start with one of 'inf, nan', is inflow"},
  };
  run(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace ov::formats
