#include "formats/lp/lp_term.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "small_stack.hpp"
#include "text/expression_text.hpp"

namespace ov::formats {
namespace {

using core::SharedEnvironment;
using core::Vtype;

// Parses `text` over variables x, y, z, w, v, e, e1, e5 (real), b (binary),
// s (spin) and the names x.1, x(1,2); gives the expression's text or the
// error's display text.
std::string parse(const std::string& text) {
  SharedEnvironment env;
  for (const char* name : {"x", "y", "z", "w", "v", "e", "e1", "e5", "x.1", "x(1,2)"})
    env.add_variable(name, Vtype::Real, std::nullopt).value();
  env.add_variable("b", Vtype::Binary, std::nullopt).value();
  env.add_variable("s", Vtype::Spin, std::nullopt).value();
  auto tokens = tokenize_lp(text);
  if (!tokens) return tokens.error().display();
  auto e = parse_lp_term(*tokens, env);
  if (!e) return e.error().display();
  return text::render_expression(*e);
}

}  // namespace

void PrintTo(const LpToken& t, std::ostream* os) {
  *os << static_cast<int>(t.kind) << ':' << t.number << ':' << t.name;
}

namespace {

struct Case {
  const char* text;
  const char* result;
};

TEST(LpTerm, ParsesExpressions) {
  const Case cases[] = {
      {"x + y", "x + y"},
      {"2 x - 3 y + 4", "2 x - 3 y + 4"},
      {"-x", "-x"},
      {"x - - y", "x + y"},
      {"x + - y", "x - y"},
      {"2 3 x", "6 x"},
      {"2 * 3 * x", "6 x"},
      {"3 x y", "3 x y"},
      {"3 * x * y", "3 x y"},
      {"2 ^ 3 x", "8 x"},
      {"4 ^ 0.5", "2"},
      {"x ^ 2", "x^2"},
      {"x ^ 2.0", "x^2"},
      {"b ^ 2", "b"},
      {"s ^ 2", "1"},
      {"x y z", "x y z"},
      {"[ 2 x * y ] / 2", "x y"},
      {"[ x ]/2", "0.5 x"},
      {"[ x ]\t/\u2003 2", "0.5 x"},
            {"[ x ] / 2 y", "0.5 x y"},
      {"[ x ^ 2 ]", "x^2"},
      {"[ x ", "x"},
      {"[ 8 x * y ] / 2 + 2 x + 3 y - 1 z + 1.5", "4 x y + 2 x + 3 y - z + 1.5"},
      {"(x + y) z", "x z + y z"},
      {"(x (y + z) + w) v", "x y v + x z v + w v"},
      {"[ ( x ]", "x"},
      {"( [ x ] ) y", "x y"},
      {"(x ] y", "x y"},
      {"e1", "e1"},
      {"1e5", "100000"},
      {"1e5 x", "100000 x"},
      {"1e-06 x", "0.000001 x"},
      {"1E+2 x", "100 x"},
      {"1ex", "variable does not exist: ex"},
      {"2 e5", "2 e5"},
      {"2e x", "2 x e"},
      {".5 x + 1. y", "0.5 x + y"},
      {"1e400 x", "inf x"},
      {"x.1 + x(1,2)", "x.1 + x(1,2)"},
      {"x(y + z)", "x y + x z"},
      {"x(", "0"},
      {"", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.result) << c.text;
}

TEST(LpTerm, RefusesTexts) {
  const Case cases[] = {
      {"x ^ 3", "translation error: LP files do not support powering a variable with a power != 2.0, is '3' a number after the caret (^) symbol"},
      {"x ^ 2.5", "translation error: LP files do not support powering a variable with a power != 2.0, is '2.5' a number after the caret (^) symbol"},
      {"x ^ y", "translation error: expected a number after the caret (^) symbol"},
      {"x -", "translation error: expression ends in an operator: -"},
      {"+", "translation error: expression ends in an operator: +"},
      {"2 x *", "translation error: expression ends in an operator: *"},
      {"(x +) y", "translation error: expression ends in an operator: +"},
      {"[ x * y - ] / 2", "translation error: expression ends in an operator: -"},
      {"x ^", "translation error: expected a number after the caret (^) symbol"},
      {"2 ^", "translation error: expected a number after the caret (^) symbol"},
      {"(x + y) ^ 2", "translation error: a caret (^) symbol must follow a number or a variable"},
      {"x + ^ 2", "translation error: a caret (^) symbol must follow a number or a variable"},
      {"x\ty", "translation error: Unexpected character: \t"},
      {"x\ny", "translation error: Unexpected character: \n"},
      {"x/2", "translation error: Unexpected character: /"},
      {"[ x ] / 20", "translation error: Unexpected character: /"},
      {"[ x ] / 2.5", "translation error: Unexpected character: /"},
      {"[ x ] / 2e1", "translation error: Unexpected character: /"},
      {"[ x ] / 3", "translation error: Unexpected character: /"},
      {"[ x ] /", "translation error: Unexpected character: /"},
      {"[ x \t ]", "translation error: Unexpected character: \t"},
      {"_x", "translation error: Unexpected character: _"},
      {"x <= 2", "translation error: Unexpected character: <"},
      {"1.2.3 x", "translation error: Invalid number: 1.2.3"},
      {"..", "translation error: Invalid number: .."},
      {". x", "translation error: Invalid number: ."},
      {"q", "variable does not exist: q"},
      // A ")" or "]" that closes nothing would join the names around it into
      // one product.
      {"2 a)b + 3 y", "translation error: unmatched closing bracket in expression: 2 a)b + 3 y"},
      {"2 nc)1", "translation error: unmatched closing bracket in expression: 2 nc)1"},
      {"x ] y", "translation error: unmatched closing bracket in expression: x ] y"},
      {"(x)) y", "translation error: unmatched closing bracket in expression: (x)) y"},
      {"x(1,2))", "translation error: unmatched closing bracket in expression: x(1,2))"},
      {"[ x ) ]", "translation error: unmatched closing bracket in expression: [ x ) ]"},
      {"[ x ] / 2 )", "translation error: unmatched closing bracket in expression: [ x ] / 2 )"},
      {"[ x [ y ] )", "translation error: unmatched closing bracket in expression: [ x [ y ] )"},
      // A group's text is read as if alone: its ")" closes no "(" outside it.
      {"( [ x ) ]", "translation error: unmatched closing bracket in expression: ( [ x ) ]"},
      {"[ x ( [ y ) ]", "translation error: unmatched closing bracket in expression: [ x ( [ y ) ]"},
      {"e5x", "variable does not exist: e5x"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.result) << c.text;
}

// The tokens of `text` with each name written out in place of its number.
std::string tokens_text(const std::string& text) {
  auto tokenized = tokenize_lp(text);
  if (!tokenized) return tokenized.error().display();
  std::string out;
  for (const LpToken& t : tokenized->tokens) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case LpTokenKind::Number: out += std::to_string(t.number); break;
      case LpTokenKind::Ident: out += "<" + *tokenized->names.nth(t.name) + ">"; break;
      case LpTokenKind::Plus: out += '+'; break;
      case LpTokenKind::Minus: out += '-'; break;
      case LpTokenKind::Times: out += '*'; break;
      case LpTokenKind::Caret: out += '^'; break;
      case LpTokenKind::LParen: out += '('; break;
      case LpTokenKind::RParen: out += ')'; break;
    }
  }
  return out;
}

TEST(LpTerm, Tokens) {
  const Case cases[] = {
      {"[x] / 2", "( 0.500000 * ( <x> ) )"},
      // The first "(" left open cuts the name back.
      {"x_1 -a(b(c)(d +π²", "<x_1> - <a> ( <b(c)> ( <d> + <π²>"},
      // Names starting inside one run of name characters end by the same rules.
      {"a(b(c)d", "<a> ( <b(c)d>"},
      {"x(y(z)", "<x> ( <y(z)>"},
      {"x(1,2)(y)+x(1,2)", "<x(1,2)(y)> + <x(1,2)>"},
      // Names start with a letter of any script; digits of any script continue them.
      {"éa٣", "<éa٣>"},
      {"٣", "translation error: Unexpected character: ٣"},
      {"a(b c)", "<a> ( <b> <c> )"},
      // A "[" within a group finds no "]" of its own: it runs to the group's end.
      {"[a [b] c", "( <a> ( <b> ) ) <c>"},
      {"[a [b [c] / 2 d", "( 0.500000 * ( <a> ( <b> ( <c> ) ) ) ) <d>"},
      {"[a [b", "( <a> ( <b> ) )"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_text(c.text), c.result) << c.text;
  // A name met again keeps its number.
  const auto tokenized = tokenize_lp("x + y - x").value();
  EXPECT_EQ(tokenized.names.size(), 2u);
  EXPECT_EQ(tokenized.tokens[0], tokenized.tokens[4]);
}

std::string repeated(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Every stored bit of an expression: offset, entries (stored zeros too) and
// which parts are present.
std::string layout(const core::Expression& e) {
  std::string out;
  auto number = [&out](double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", d);
    out += buf;
  };
  number(e.offset);
  out += " |";
  for (const auto& t : e.linear.entries()) {
    out += ' ' + std::to_string(t.idx) + ':';
    number(t.bias);
  }
  if (e.quadratic) {
    out += " |Q";
    for (const auto& row : e.quadratic->rows()) {
      out += " [" + std::to_string(row.idx);
      for (const auto& t : row.neighborhood.entries()) {
        out += ' ' + std::to_string(t.idx) + ':';
        number(t.bias);
      }
      out += ']';
    }
  }
  if (e.higher_order) out += " |H" + std::to_string(e.higher_order->size());
  return out;
}

// The expression of `text` over `env` read both ways: with every variable
// given up front (the reader's way, which collects plain pairs) and with
// each looked up by name (term by term through the core's products).
std::pair<std::string, std::string> both_ways(const std::string& text, const SharedEnvironment& env) {
  auto tokens = tokenize_lp(text);
  if (!tokens) return {tokens.error().display(), tokens.error().display()};
  auto shown = [](const Result<core::Expression>& e) {
    return e ? layout(*e) : e.error().display();
  };
  LpVariables given(tokens->names, env);
  for (std::uint32_t i = 0; i < tokens->names.size(); ++i) {
    if (auto v = env.get_variable(*tokens->names.nth(i))) given.set(i, v->index());
  }
  return {shown(parse_lp_term(tokens->tokens, given)), shown(parse_lp_term(*tokens, env))};
}

// Pairs are collected and added in index order; sums, stored zeros, present
// parts and refusals must be those of adding term by term.
TEST(LpTerm, CollectedPairsMatchTermByTerm) {
  SharedEnvironment env;
  for (const char* name : {"z", "w", "v", "x", "y", "e", "e1", "e5"})
    env.add_variable(name, Vtype::Real, std::nullopt).value();
  env.add_variable("b", Vtype::Binary, std::nullopt).value();
  env.add_variable("s", Vtype::Spin, std::nullopt).value();
  env.add_variable("t", Vtype::Spin, std::nullopt).value();
  std::vector<std::string> texts = {
      "0.1 x y + 0.2 y x + 0.3 x y - 0.6 y x + 1e16 x y + 1 y x - 1e16 x y",
      "x y - y x",
      "x y - y x + z w",
      "1e-200 x y 1e-200",
      "1e-200 x y 1e-200 + x y",
      "1e-200 1e-200 x y",
      "1e-200 x 1e-200 y + 0.5",
      "1e200 x 1e200 y",
      "1e200 x y 1e200 - 1e300 y x 1e300",
      "x ^ 2 + x y + z x + x ^ 2 + y x + x * x",
      "(x y - y x) + x y",
      "x y + (x y - y x) + 2 x y",
      "(x - x) y + x y",
      "x y - x y + (x y - x y) z",
      "b x + x b + b b + b * b + s s + s t + t s + s x",
      "x y z + x y + 2 x y 3 + y x z",
      "x y 0 + x y",
      "0 x y + x y 0 + x 0 y",
      "x y ^ 2 + y x",
      "2 x y * 3 + [ x * y + z * x ] / 2 - 4 z x",
      "z w + v e + x y + e1 e5 + y x + w z + e5 e1",
      "-x y - - y x + x - y + 3",
      "(x + y) (z + w) + z x - w y",
      "x y + (1e16 x y) + x y + (-1e16 x y)",
      "x y (z + w) + x z",
      "",
  };
  std::string dense = "x ^ 2";
  for (int i = 0; i < 40; ++i) {
    const char* names[] = {"z", "w", "v", "y", "e", "e1", "e5"};
    dense += " + " + std::to_string(0.1 * (i % 7 + 1)) + " x " + names[(i * 5) % 7];
    if (i % 9 == 0) dense += " + x ^ 2 + (x y - x y)";
  }
  texts.push_back(dense);
  for (const std::string& text : texts) {
    const auto [collected, term_by_term] = both_ways(text, env);
    EXPECT_EQ(collected, term_by_term) << text;
  }
  // The product budget is spent alike: a product that the text's length
  // barely pays for is refused after as many pairs either way.
  std::string product;
  for (int i = 0; i < 10; ++i) product += " (x + y + z + w + v + e + e1 + e5)";
  auto with_pairs = [&](int k) {
    std::string text;
    for (int i = 0; i < k; ++i) text += "x y + ";
    return both_ways(text + product, env);
  };
  const auto refused = [](const std::string& shown) { return shown.starts_with("translation error"); };
  int lo = 0, hi = 1500;  // refused with lo pairs, taken with hi
  ASSERT_TRUE(refused(with_pairs(lo).second));
  ASSERT_FALSE(refused(with_pairs(hi).second));
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (refused(with_pairs(mid).second) ? lo : hi) = mid;
  }
  EXPECT_TRUE(refused(with_pairs(lo).first));
  EXPECT_FALSE(refused(with_pairs(hi).first));
}

// What products multiply out and how deep groups nest are bounded by the
// text: a dozen groups of eight variables would be over 50000 terms of
// degree 12 from 400 bytes.
TEST(LpTerm, BoundsProductsAndNesting) {
  const std::string group = "(x + y + z + w + v + e + e1 + e5)";
  const std::pair<std::string, std::string> cases[] = {
      {repeated(group, 12),
       "translation error: products multiply out to too many terms for the length of the text"},
      {repeated("(", 201) + "x" + repeated(")", 201),
       "translation error: parentheses nested more than 200 deep"},
      {repeated("(", 201) + "x", "translation error: parentheses nested more than 200 deep"},
      {repeated("x(", 300), "translation error: parentheses nested more than 200 deep"},
      {repeated("(", 200) + "2 x" + repeated(")", 200), "2 x"},
      {"(x + y) (x - y) 3", "3 x^2 - 3 y^2"},
      // Each "[" of a run nests one deeper, whether a "]" closes the run or
      // not; a halving group is two deep. Runs far past the limit are refused
      // as well, however long.
      {repeated("[", 200) + "x", "x"},
      {repeated("[", 201) + "x", "translation error: parentheses nested more than 200 deep"},
      {repeated("[", 200) + "x ] y", "x y"},
      {repeated("[", 201) + "x ] y", "translation error: parentheses nested more than 200 deep"},
      {repeated("[", 199) + "x ] / 2", "0.5 x"},
      {repeated("[", 200) + "x ] / 2", "translation error: parentheses nested more than 200 deep"},
      {repeated("[", 100000) + "x", "translation error: parentheses nested more than 200 deep"},
      {repeated("[", 100000) + "x ] / 2", "translation error: parentheses nested more than 200 deep"},
  };
  for (const auto& [text, result] : cases) EXPECT_EQ(parse(text), result) << text;
}

// Each group nests a frame: on the smallest thread stack the room runs out
// long before the depth bound, and the parser refuses rather than crash.
TEST(LpTerm, RefusesGroupsDeeperThanTheStackHolds) {
  std::string parsed;
  util::testing::on_stack_of(32 * 1024, [&] { parsed = parse(repeated("(", 200) + "x" + repeated(")", 200)); });
  EXPECT_EQ(parsed, "translation error: too little stack left on this thread to read parentheses nested deeper");
}

}  // namespace
}  // namespace ov::formats
