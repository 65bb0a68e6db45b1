/*
 * Holds one item table per Python enum class, each built by enum_items for that class when this
 * translation unit is initialized.
 */
#include "python/utilities/enums.hpp"

namespace ov::py {
namespace {

const Items<PyVtype> kVtypeItems{enum_items<PyVtype>()};
const Items<PySense> kSenseItems{enum_items<PySense>()};
const Items<PyCtype> kCtypeItems{enum_items<PyCtype>()};
const Items<PyValueSource> kValueSourceItems{enum_items<PyValueSource>()};
const Items<PyTranslationTarget> kTranslationTargetItems{enum_items<PyTranslationTarget>()};

}  // namespace
}  // namespace ov::py
