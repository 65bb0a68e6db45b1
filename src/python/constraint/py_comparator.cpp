/*
 * Registers PyComparator's Python items, built by enum_items from its variants.
 */
#include "python/constraint/py_comparator.hpp"

namespace ov::py {
namespace {

const Items<PyComparator> kComparatorItems{enum_items<PyComparator>()};

}  // namespace
}  // namespace ov::py
