// Products of variables: the ProductTerm that a multiplication yields and the
// two vtype product rules every product in the system goes through.
//
//  - Pair rule (one variable times one term of one variable): a Binary or
//    InvertedBinary variable times itself is itself, a Spin variable squared
//    is 1, a variable times its twin is 0, Integer and Real form true squares.
//  - List rule (one variable times a product of factors): the same reductions
//    over a whole factor list, so a binary factor of either kind stands once
//    however often it occurs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/environment.hpp"
#include "core/term/index_list.hpp"

namespace ov::core {

// One term produced by a multiplication.
struct ProductTerm {
  enum class Kind : std::uint8_t { Constant, Linear, Quadratic, HigherOrder };

  Kind kind = Kind::Constant;
  double coefficient = 0.0;
  std::uint32_t first = 0;   // Linear, Quadratic
  std::uint32_t second = 0;  // Quadratic (either order, possibly equal to first)
  IndexList list;            // HigherOrder: unsorted, repeats allowed

  static ProductTerm constant(double c) { return {Kind::Constant, c, 0, 0, {}}; }
  static ProductTerm linear(std::uint32_t i, double c) { return {Kind::Linear, c, i, 0, {}}; }
  static ProductTerm quadratic(std::uint32_t i, std::uint32_t j, double c) {
    return {Kind::Quadratic, c, i, j, {}};
  }
  static ProductTerm higher_order(IndexList l, double c) {
    return {Kind::HigherOrder, c, 0, 0, std::move(l)};
  }
};

// What the product rules need to know of a variable.
struct VarFacts {
  Vtype vtype = Vtype::Binary;
  std::optional<std::uint32_t> counterpart;
};

// The variable of `idx` in `env`. An expression's index that names no
// variable (one deleted by a model substitution elsewhere) is an internal
// fault, never a read out of bounds: operations that reach here check their
// expressions first (Expression::check_variables) and refuse such an index
// with VariableNotExisting.
const Variable& existing_variable(const Environment& env, std::uint32_t idx);
// The facts of `idx` in `env` (a free index is an internal fault).
VarFacts var_facts(const Environment& env, std::uint32_t idx);

// Whether the pair rule leaves v times w as the quadratic term (v, w)
// itself: two different variables that are not twins.
inline bool is_plain_pair(std::uint32_t v, const VarFacts& vf, std::uint32_t w,
                          const VarFacts& wf) {
  const bool binary_kind = wf.vtype == Vtype::Binary || wf.vtype == Vtype::InvertedBinary;
  return w != v && !(binary_kind && vf.counterpart == w);
}

// Pair rule, v times the term (w, k), with both variables' facts at hand.
// Inline: the passes that rewrite whole models call it once per term.
inline ProductTerm pair_product(std::uint32_t v, const VarFacts& vf, std::uint32_t w,
                                const VarFacts& wf, double k) {
  if (is_plain_pair(v, vf, w, wf)) return ProductTerm::quadratic(v, w, k);
  if (w == v) {
    switch (wf.vtype) {
      case Vtype::Binary:
      case Vtype::InvertedBinary: return ProductTerm::linear(v, k);
      case Vtype::Spin: return ProductTerm::constant(k);
      case Vtype::Integer:
      case Vtype::Real: return ProductTerm::quadratic(v, v, k);
    }
  }
  // A twin product is an exact 0.0, not k * 0.0 (which would be NaN for an
  // infinite k). A caller holding a second coefficient passes the product of
  // both as k rather than scaling the result, so that no coefficient reaches
  // the 0.0 from either side.
  return ProductTerm::constant(0.0);
}
// Pair rule for a caller that holds the environment's read lock.
ProductTerm pair_product(const Environment& env, std::uint32_t v, std::uint32_t w, double k);
// List rule: v times the product `factors` with coefficient k (v is appended
// to the list), for a caller that holds the environment's read lock.
ProductTerm list_product(const Environment& env, std::uint32_t v, IndexList factors, double k);

namespace varref {
// Pair rule under the read lock of v's environment.
ProductTerm mul_index(const VarRef& v, std::uint32_t other, double k);
// List rule under the read lock of v's environment.
ProductTerm mul_indices(const VarRef& v, IndexList factors, double k);
}  // namespace varref

}  // namespace ov::core
