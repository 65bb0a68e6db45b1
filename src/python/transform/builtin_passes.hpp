// The built-in transformations as Python classes. An object holds one
// immutable framework pass, so a plan step shares it; `forward` runs the
// pass on a copy of a model and `backward` maps a copy of a solution back
// through the pass's artifact object.
#pragma once

#include <memory>

#include "python/bind/bind.hpp"
#include "transform/binary_spin/binary_spin.hpp"
#include "transform/change_sense/change_sense.hpp"
#include "transform/equality_penalty/equality_penalty.hpp"
#include "transform/ge_to_le/ge_to_le.hpp"
#include "transform/integer_to_binary/integer_to_binary.hpp"
#include "transform/le_to_eq/le_to_eq.hpp"
#include "transform/reduce_inverted_binary/reduce_inverted_binary.hpp"

namespace ov::py {

// The factor of an equality penalty: finite and greater than 0, else
// ValueError "penalty_scaling must be finite and greater than 0, is {}".
PyResult<double> checked_penalty_scaling(double scaling);

template <class P>
using SharedPass = std::shared_ptr<const P>;

struct PyBinarySpinPass : Class<PyBinarySpinPass, SharedPass<transform::BinarySpinPass>> {
  static constexpr ClassInfo info{.name = "PyBinarySpinPass",
                                  .doc = "PyBinarySpinPass(vtype, prefix=None)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyChangeSensePass : Class<PyChangeSensePass, SharedPass<transform::ChangeSensePass>> {
  static constexpr ClassInfo info{
      .name = "PyChangeSensePass", .doc = "PyChangeSensePass(sense)\n--\n\n", .subclassable = true, .registered = true};
};
struct PyReduceInvertedBinaryPass
    : Class<PyReduceInvertedBinaryPass, SharedPass<transform::ReduceInvertedBinaryPass>> {
  static constexpr ClassInfo info{.name = "PyReduceInvertedBinaryPass",
                                  .doc = "PyReduceInvertedBinaryPass()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyIntegerToBinaryPass : Class<PyIntegerToBinaryPass, SharedPass<transform::IntegerToBinaryPass>> {
  static constexpr ClassInfo info{.name = "PyIntegerToBinaryPass",
                                  .doc = "PyIntegerToBinaryPass()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyEqualityConstraintsToQuadraticPenaltyPass
    : Class<PyEqualityConstraintsToQuadraticPenaltyPass,
            SharedPass<transform::EqualityConstraintsToQuadraticPenaltyPass>> {
  static constexpr ClassInfo info{
      .name = "PyEqualityConstraintsToQuadraticPenaltyPass",
      .doc = "PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)\n--\n\n",
      .subclassable = true,
      .registered = true};
};
struct PyGeToLeConstraintsPass : Class<PyGeToLeConstraintsPass, SharedPass<transform::GeToLeConstraintsPass>> {
  static constexpr ClassInfo info{.name = "PyGeToLeConstraintsPass",
                                  .doc = "PyGeToLeConstraintsPass()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyLeToEqConstraintsPass : Class<PyLeToEqConstraintsPass, SharedPass<transform::LeToEqConstraintsPass>> {
  static constexpr ClassInfo info{.name = "PyLeToEqConstraintsPass",
                                  .doc = "PyLeToEqConstraintsPass()\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};

}  // namespace ov::py
