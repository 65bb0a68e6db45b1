// The five bases that Python code subclasses to write its own passes. They
// hold nothing and define nothing but a constructor that ignores its
// arguments (a subclass's own initialiser receives them as usual); the kind
// of a pass is the base it derives from.
#pragma once

#include "python/bind/bind.hpp"

namespace ov::py {

struct PassBase {};

struct PyTransformationPass : Class<PyTransformationPass, PassBase> {
  static constexpr ClassInfo info{.name = "PyTransformationPass",
                                  .doc = "PyTransformationPass(*args, **kwargs)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyAnalysisPass : Class<PyAnalysisPass, PassBase> {
  static constexpr ClassInfo info{.name = "PyAnalysisPass",
                                  .doc = "PyAnalysisPass(*args, **kwargs)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyMetaAnalysisPass : Class<PyMetaAnalysisPass, PassBase> {
  static constexpr ClassInfo info{.name = "PyMetaAnalysisPass",
                                  .doc = "PyMetaAnalysisPass(*args, **kwargs)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyControlFlowPass : Class<PyControlFlowPass, PassBase> {
  static constexpr ClassInfo info{.name = "PyControlFlowPass",
                                  .doc = "PyControlFlowPass(*args, **kwargs)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};
struct PyCompositePass : Class<PyCompositePass, PassBase> {
  static constexpr ClassInfo info{.name = "PyCompositePass",
                                  .doc = "PyCompositePass(*args, **kwargs)\n--\n\n",
                                  .subclassable = true,
                                  .registered = true};
};

}  // namespace ov::py
