/*
 * Checks the LP text reader end to end: each case feeds a whole file to read_lp and compares one
 * string, either the error's display text or the model rendered by describe. The expected strings
 * join name, sense, objective, constraints and variables with '|', and close each constraint and
 * variable with '; ', giving a variable's type and [lower, upper] bounds. Cases are grouped into
 * tables for sections, refusals and bounds, plus one full file, and every table runs through the
 * same check loop.
 */
#include "formats/lp/lp_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model_describe.hpp"

namespace ov::formats {
namespace {

// Folds success and failure into one string so a table row can expect either; describe runs only
// when read_lp returned a model.
std::string read(const std::string& text) {
  auto m = read_lp(text);
  if (!m) return m.error().display();
  return testing::describe(*m);
}

// One table row: the LP text and the exact string that read gives for it.
struct Case {
  const char* text;
  const char* result;
};

// EXPECT rather than ASSERT lets every row report in one run, and streaming c->text names the
// failing input.
void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(read(c->text), c->result) << c->text;
}

// Header words match in any case and in short forms (max, st, S.T., MAXIMUM), and text after End
// is ignored, while a file without End is refused with its leftover text. The problem name comes
// from the last 'Problem name:' comment, keeps colons after the first, may be empty, and a comment
// without the colon leaves the model unnamed.
TEST(LpReader, Sections) {
  // A sense header with no objective under it yields to the other one: Maximize then Minimize x
  // gives Min, and so does Minimize x then Maximize. Empty semi-continuous headers are accepted,
  // but one with entries is refused. 'subject  to' with two spaces is no header, so its words
  // become objective variables. Variables print sorted by name bytes (B before a), not in the
  // order read, and a name listed under Binaries stays Binary when Generals lists it again.
  const Case cases[] = {
      {"", "unnamed|Min|0||"},
      {"\\ only a comment\n\n  \\ and another\n", "unnamed|Min|0||"},
      {"\\ Problem name: my model\nEnd", "my model|Min|0||"},
      {"\\ Problem name: a:b\nEnd", "a:b|Min|0||"},
      {"\\ PROBLEM NAME:\nEnd", "|Min|0||"},
      {"\\ problem name without colon\nEnd", "unnamed|Min|0||"},
      {"\\ Model first\n\\ Problem name: one\n\\ problem name: two\nEnd", "two|Min|0||"},
      {"\xEF\xBB\xBFMaximize\n x\nEnd", "unnamed|Max|x||x Real [0, inf]; "},
      {"Maximize\nSubject To\nEnd", "unnamed|Max|0||"},
      {"Maximize\nMinimize\n x\nEnd", "unnamed|Min|x||x Real [0, inf]; "},
      {"Minimize\n x\nMaximize\nEnd", "unnamed|Min|x||x Real [0, inf]; "},
      {"max\n obj: 2 x\n + 3 y \\ comment\n\n\r\nst\n c: x <= 1\r\nend",
       "unnamed|Max|2 x + 3 y|c: x <= 1; |x Real [0, inf]; y Real [0, inf]; "},
      {"MAXIMUM\n x\nS.T.\nEND", "unnamed|Max|x||x Real [0, inf]; "},
      {"\xEF\xAC\x86\nc: x >= 1\nend", "unnamed|Min|0|c: x >= 1; |x Real [0, inf]; "},
      {"minimize\n x\nsubject  to\nend",
       "unnamed|Min|subject to x||subject Real [0, inf]; to Real [0, inf]; x Real [0, inf]; "},
      {"Minimize\n x\nEnd\nSOS\ngarbage", "unnamed|Min|x||x Real [0, inf]; "},
      {"Minimize\n x", "translation error: unexpected rest in LP file:  x"},
      {"Minimize\n obj: x", "translation error: unexpected rest in LP file:   x"},
      // Brackets pair across the lines of an expression.
      {"Minimize\n obj: 2 (x\n + y) z\nEnd",
       "unnamed|Min|2 x z + 2 y z||x Real [0, inf]; y Real [0, inf]; z Real [0, inf]; "},
      {"Subject To\n c1: x + y\n + z <= 3\nEnd",
       "unnamed|Min|0|c1: x + y + z <= 3; |x Real [0, inf]; y Real [0, inf]; z Real [0, inf]; "},
      {"Subject To\n c1: x <= 3\n + y\nEnd", "translation error: Invalid RHS value ' 3  + y' for constraint 'c1: x <= 3  + y'"},
            {"Subject To\n c1: x + y\nEnd", "translation error: No comparison operator found in constraint: c1: x + y"},
      {"Subject To\n c1: x + y", "unnamed|Min|0||"},
      {"Semi\nSEMI-CONTINUOUS\nsemis\nEnd", "unnamed|Min|0||"},
      {"min\n x\nsemi\n x\nend", "translation error: Unsupported section 'semi'"},
      {"Generals\n y x1 x10 B x2 a\nEnd",
       "unnamed|Min|0||B Integer [0, inf]; a Integer [0, inf]; x1 Integer [0, inf]; x10 Integer [0, inf]; x2 Integer [0, inf]; y Integer [0, inf]; "},
      {"Binaries\n b\nGenerals\n b g\nEnd", "unnamed|Min|0||b Binary [0, 1]; g Integer [0, inf]; "},
  };
  // check takes the table's bounds, so the one loop serves tables of any length.
  check(std::begin(cases), std::end(cases));
}

// Errors quote the text as read. A line without a comparator continues the constraint above it, so
// 'c: x + y <= 3' followed by ' d: x' gives the right-hand side ' 3  d: x'. In '=<' the '=' is
// taken as the comparator, which leaves '< 3' as the value. A constant on the left ('3 <= x') is
// refused, and so is a tab inside an expression.
TEST(LpReader, Refusals) {
  // A label alone on its line ('c1:', 'obj:') is read as an unknown section header. Two objectives
  // are refused whether they sit under one sense header or two. An empty constraint name, a
  // repeated constraint name and an invalid variable name give errors without the 'translation
  // error' prefix.
  const Case cases[] = {
      // Text before the first header is most often a mistyped file name.
      {"examples/prodution.lp", "translation error: Unexpected content before first section: examples/prodution.lp"},
      {"hello world", "translation error: Unexpected content before first section: hello world"},
      {"\\ c\n\n  x + y  \\ note\nMinimize\n x\nEnd", "translation error: Unexpected content before first section: x + y"},
      // A dangling operator: the rest of the expression is missing.
      {"Minimize\n obj: x +\nEnd", "translation error: expression ends in an operator: +"},
      {"Minimize\n obj: x +\n\\ lost\nEnd", "translation error: expression ends in an operator: +"},
      {"Subject To\n c: x - <= 1\nEnd", "translation error: expression ends in an operator: -"},
      {"Minimize\n x\nSOS\nEnd", "translation error: Unsupported section 'SOS'"},
      {"Minimize\n x\nlazy constraints\nEnd", "translation error: Unsupported section 'lazy constraints'"},
      {"Subject To\nc1:\n x <= 1\nEnd", "translation error: Unsupported section 'c1:'"},
      {"Minimize\nobj:\n x\nEnd", "translation error: Unsupported section 'obj:'"},
      {"x y z:\nMinimize\nEnd", "translation error: Unsupported section 'x y z:'"},
      {"Minimize\n a: x\n b: y\nEnd", "translation error: Multiple objectives found in LP file. Only a single objective is supported."},
      {"Minimize\n a: x\nMaximize\n b: y\nEnd", "translation error: Multiple objectives found in LP file. Only a single objective is supported."},
      {"Minimize\n x\nMaximize\n y\nEnd", "translation error: Multiple objectives found in LP file. Only a single objective is supported."},
      {"Subject To\n x =< 3\nEnd", "translation error: Invalid RHS value '< 3' for constraint 'x =< 3'"},
      {"Subject To\n 3 <= x\nEnd", "translation error: Invalid RHS value ' x' for constraint '3 <= x'"},
      {"Subject To\n c: x <= nan\nEnd", "translation error: Invalid RHS value ' nan' for constraint 'c: x <= nan'"},
      {"Subject To\n c: x <= 1 2\nEnd", "translation error: Invalid RHS value ' 1 2' for constraint 'c: x <= 1 2'"},
      {"Subject To\n c: x + y <= 3\n d: x\nBounds\nEnd", "translation error: Invalid RHS value ' 3  d: x' for constraint 'c: x + y <= 3  d: x'"},
      {"Subject To\n c: x\ty <= 3\nEnd", "translation error: Unexpected character: \t"},
      {"Subject To\n : x <= 3\nEnd", "constraint name invalid: constraint names cannot be empty strings"},
      {"Subject To\n c: x <= 3\n c: y <= 3\nEnd", "duplicate constraint name: c"},
      {"Minimize\n x ^ 3\nEnd", "translation error: LP files do not support powering a variable with a power != 2.0, is '3' a number after the caret (^) symbol"},
      {"Minimize\n 2 é\nEnd", "variable name 'é' invalid: must start with an alphabetic character."},
      // A closing bracket that closes nothing: quoted with the objective's text
      // as read (labels dropped, lines joined) or the constraint's line.
      {"Minimize\n obj: 2 a)b + 3 y\nEnd", "translation error: unmatched closing bracket in expression: obj: 2 a)b + 3 y"},
      {"Minimize\n obj: 2 (x\n + y)) z\nEnd", "translation error: unmatched closing bracket in expression: obj: 2 (x + y)) z"},
      {"Subject To\n c: 2 nc)1 >= 1\nEnd", "translation error: unmatched closing bracket in expression: c: 2 nc)1 >= 1"},
      {"Subject To\n c: x ]\n + y <= 1\nEnd", "translation error: unmatched closing bracket in expression: c: x ] + y <= 1"},
  };
  // Every row's result is compared as a whole string, so a change in error wording fails here.
  check(std::begin(cases), std::end(cases));
}

// A later bound line replaces an earlier one on the side it sets: 'x <= 5' then 'x free' ends as
// [-inf, inf], and 'x <= -5' is kept beside the default lower bound 0. 1e400 overflows and is read
// as an infinite upper bound, while 1e30 is kept and printed in full.
TEST(LpReader, Bounds) {
  // An infinite value on the wrong side, NaN or a word is refused as a bound value. Two-sided
  // lines must use '<=' on both sides (3 parts); other lines take 2 parts. In a one-sided line the
  // name must come first, yet 'inf' and 'nan' on the left are simply variable names. 'freedom' is
  // a name, not the free keyword. Binaries accept only [0, 1], and Generals need whole-number
  // bounds, with infinite sides allowed.
  const Case cases[] = {
      {"Bounds\n x <= 5\n x >= 1\nEnd", "unnamed|Min|0||x Real [1, 5]; "},
      {"Bounds\n x <= 5\n 0 <= x <= 7\nEnd", "unnamed|Min|0||x Real [0, 7]; "},
      {"Bounds\n x = 2\nEnd", "unnamed|Min|0||x Real [2, 2]; "},
      {"Bounds\n x <= -5\nEnd", "unnamed|Min|0||x Real [0, -5]; "},
      {"Bounds\n -inf <= x <= 5\n y <= -5\n y >= -Infinity\nEnd", "unnamed|Min|0||x Real [-inf, 5]; y Real [-inf, -5]; "},
      {"Bounds\n x <= 5\n x free\nEnd", "unnamed|Min|0||x Real [-inf, inf]; "},
      {"Bounds\n x FREE\nGenerals\n x\nEnd", "unnamed|Min|0||x Integer [-inf, inf]; "},
      {"Bounds\n freedom <= 5\nEnd", "unnamed|Min|0||freedom Real [0, 5]; "},
      {"Bounds\n x >= 1e30\n y <= 1e400\nEnd", "unnamed|Min|0||x Real [1000000000000000000000000000000, inf]; y Real [0, inf]; "},
      {"Bounds\n x >= inf\nEnd", "translation error: invalid bound value 'inf': x >= inf"},
      {"Bounds\n x <= -inf\nEnd", "translation error: invalid bound value '-inf': x <= -inf"},
      {"Bounds\n x >= abc\nEnd", "translation error: invalid bound value 'abc': x >= abc"},
      {"Bounds\n x = NaN\nEnd", "translation error: invalid bound value 'NaN': x = NaN"},
      {"Bounds\n 1 <= x <= 2 <= 3\nEnd", "translation error: invalid bounds with '4' parts, expected '2' or '3': 1 <= x <= 2 <= 3"},
      {"Bounds\n 5 >= x >= 1\nEnd", "translation error: invalid bounds with '3' parts, expected '2': 5 >= x >= 1"},
      {"Bounds\n x = 1 = 2\nEnd", "translation error: invalid bounds with '3' parts, expected '2': x = 1 = 2"},
      {"Bounds\n x free y\nEnd", "translation error: unexpected bounds entry: x free y"},
      // The name stands first in a one-sided line: the value after the
      // operator must be a number.
      {"Bounds\n 5 <= x\nEnd", "translation error: invalid bound value 'x': 5 <= x"},
      {"Bounds\n 9 >= x\nEnd", "translation error: invalid bound value 'x': 9 >= x"},
      {"Bounds\n -inf <= x\nEnd", "translation error: invalid bound value 'x': -inf <= x"},
      {"Bounds\n inf >= x\nEnd", "translation error: invalid bound value 'x': inf >= x"},
      {"Bounds\n inf <= x\nEnd", "translation error: invalid bound value 'x': inf <= x"},
      {"Bounds\n inf >= 0\n nan <= 1\nEnd", "unnamed|Min|0||inf Real [0, inf]; nan Real [0, 1]; "},
      {"Bounds\n 5 <= 6\nEnd", "variable name '5' invalid: must start with an alphabetic character."},
      {"Binaries\n b\nBounds\n 0 <= b <= 1\nEnd", "unnamed|Min|0||b Binary [0, 1]; "},
      {"Binaries\n b\nBounds\n b <= 2\nEnd", "translation error: Invalid upper bound for binary variable 'b'. Is 2, expected 1"},
      {"Binaries\n b\nBounds\n b >= 0.5\nEnd", "translation error: Invalid lower bound for binary variable 'b'. Is 0.5, expected 0"},
      {"Binaries\n b\nBounds\n b free\nEnd", "translation error: Invalid lower bound for binary variable 'b'. Is -inf, expected 0"},
      {"Generals\n g\nBounds\n g <= 2.5\nEnd", "translation error: Invalid bound for variable 'g'. Is 2.5, expected integer"},
      {"Generals\n g\nBounds\n -1.5 <= g <= 2.5\nEnd", "translation error: Invalid bound for variable 'g'. Is -1.5, expected integer"},
      {"Generals\n g\nBounds\n -5 <= g <= 3\nEnd", "unnamed|Min|0||g Integer [-5, 3]; "},
      {"Generals\n g\nBounds\n g >= -inf\nEnd", "unnamed|Min|0||g Integer [-inf, inf]; "},
  };
  // Bounds apply to any variable the Bounds section names, even one that appears in no other
  // section.
  check(std::begin(cases), std::end(cases));
}

// Lines, names and the constant's move to the right-hand side together.
TEST(LpReader, WholeFile) {
  // The bracketed quadratic term has its coefficient halved (8 x y / 2 gives 4 x y), '-1 z' prints
  // as '-z', and the objective keeps its constant 1.5. c0's constant moves to the right: 10 - 2 =
  // 8. The unnamed second constraint is given the name c1, and 1e-06 prints as 0.000001. The first
  // comment line is ignored; the name comes from 'Problem name:'.
  const std::string text =
      "\\ Model demo\n"
      "\\ Problem name: demo\n"
      "\n"
      "Maximize\n"
      " obj: [ 8 x * y ] / 2 + 2 x + 3 y - 1 z + 1.5\n"
      "Subject To\n"
      " c0: 1 x + 1 y + 1 z + 2 <= 10\n"
      " 1e-06 x.1 - y >= -2\n"
      "Bounds\n"
      " 0 <= y <= 10\n"
      " z >= 0\n"
      "Binaries\n"
      " x\n"
      "Generals\n"
      " y\n"
      "End";
  // Binaries gives x [0, 1], and y keeps its Bounds line [0, 10] when Generals makes it Integer.
  EXPECT_EQ(read(text),
            "demo|Max|4 x y + 2 x + 3 y - z + 1.5|c0: x + y + z <= 8; c1: 0.000001 x.1 - y >= -2; |"
            "x Binary [0, 1]; x.1 Real [0, inf]; y Integer [0, 10]; z Real [0, inf]; ");
}

}  // namespace
}  // namespace ov::formats
