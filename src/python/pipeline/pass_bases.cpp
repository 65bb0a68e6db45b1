/*
 * Gives each of the five pass bases a `__new__` that accepts any arguments and builds an empty
 * PassBase, so a Python subclass's own initialiser decides what it takes.
 */
#include "python/pipeline/pass_bases.hpp"

namespace ov::py {
namespace {

// Both arguments are ignored, so no call to a base's constructor fails on its arguments.
PassBase any_arguments(PyObject*, PyObject*) { return {}; }

template <class Cls>
Item base_constructor() {
  return Members<Cls>::template constructor<"__new__(*args, **kwargs)", &any_arguments>();
}

const Items<PyTransformationPass> kTransformationItems{base_constructor<PyTransformationPass>()};
const Items<PyAnalysisPass> kAnalysisItems{base_constructor<PyAnalysisPass>()};
const Items<PyMetaAnalysisPass> kMetaAnalysisItems{base_constructor<PyMetaAnalysisPass>()};
const Items<PyControlFlowPass> kControlFlowItems{base_constructor<PyControlFlowPass>()};
const Items<PyCompositePass> kCompositeItems{base_constructor<PyCompositePass>()};

}  // namespace
}  // namespace ov::py
