// The layouts another module reads through capsules, pinned to the exchange
// layout version: when a holder, a handle or a shared value changes size,
// the build fails here until OV_CAPSULE_ABI is raised and the figures are
// brought up to date with it.
#include <cstdint>
#include <type_traits>

#include "python/bounds/py_bounds.hpp"
#include "python/constraint/py_constraint.hpp"
#include "python/constraint/py_constraint_collection.hpp"
#include "python/ffi/capsule_name.hpp"
#include "python/ffi/holder.hpp"
#include "python/model/py_model.hpp"
#include "python/pipeline/py_pass_context.hpp"
#include "python/solution/py_solution.hpp"

namespace ov::py {
namespace {

template <class Handle>
constexpr bool one_counted_pointer() {
  return holder_is_bare<Handle>() && sizeof(Handle) == sizeof(std::shared_ptr<int>);
}

static_assert(one_counted_pointer<SharedConstraint>() && one_counted_pointer<SharedExpression>() &&
              one_counted_pointer<SharedModel>() && one_counted_pointer<core::SharedEnvironment>() &&
              one_counted_pointer<SharedCollection>() && one_counted_pointer<SharedBounds>() &&
              one_counted_pointer<SharedAnalysisCache>() && one_counted_pointer<SharedSolution>() &&
              one_counted_pointer<SharedMetadata>());
static_assert(holder_is_bare<core::ModelSpecs>() && std::is_trivially_copyable_v<core::ModelSpecs>);

#if UINTPTR_MAX == UINT64_MAX
struct Pinned {
  std::size_t model, environment, constraint, expression, collection, solution, cache, bounds, metadata, specs;
};
constexpr Pinned kAbi2{248, 216, 152, 96, 96, 560, 56, 40, 96, 56};
static_assert(kCapsuleAbi == 2, "new layout version: pin the sizes it was raised for");
static_assert(sizeof(core::Model) == kAbi2.model && sizeof(core::Environment) == kAbi2.environment &&
                  sizeof(core::Constraint) == kAbi2.constraint && sizeof(core::Expression) == kAbi2.expression &&
                  sizeof(core::ConstraintCollection) == kAbi2.collection &&
                  sizeof(core::Solution) == kAbi2.solution && sizeof(pipeline::AnalysisCache) == kAbi2.cache &&
                  sizeof(PyBoundsContent) == kAbi2.bounds && sizeof(MetadataMap) == kAbi2.metadata &&
                  sizeof(core::ModelSpecs) == kAbi2.specs,
              "a value exchanged through capsules changed its layout: raise OV_CAPSULE_ABI");
#endif

}  // namespace
}  // namespace ov::py
