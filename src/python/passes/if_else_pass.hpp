// PyIfElsePass: the built-in control-flow pass over a Python condition. The
// pass is the framework's IfElse; this class builds it from Python
// arguments (branches as pipelines or pass sequences, keys as the sorted
// unions of both branches, nothing subtracted) and answers its `run`. The
// condition is called on fresh copies of the model and the context and must
// answer a bool or a NumPy boolean scalar, never a merely truthy object.
// Branches nesting deeper than a run takes (each branch one level below the
// pass) are refused when the pass is built, with the run's error.
#pragma once

#include <memory>

#include "passes/if_else/if_else.hpp"
#include "python/bind/bind.hpp"
#include "python/pipeline/analysis_results.hpp"
#include "python/pipeline/held_objects.hpp"

namespace ov::py {

struct PyIfElsePass : Class<PyIfElsePass, std::shared_ptr<const passes::IfElse>> {
  static constexpr ClassInfo info{.name = "PyIfElsePass",
                                  .doc = "PyIfElsePass(condition, then, otherwise, name)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
  static int traverse_payload(const std::shared_ptr<const passes::IfElse>& pass, visitproc visit, void* arg);
  static void clear_payload(std::shared_ptr<const passes::IfElse>& pass);
};

}  // namespace ov::py
