// The block behind an object capsule: one handle (one counted reference to a
// shared value) and nothing else. Another module built on the same core reads
// it through this template; see ov_capsule.h for the contract.
#pragma once

#include <cstddef>
#include <type_traits>

namespace ov::py {

template <class Handle>
struct CapsuleHolder {
  Handle handle;
};

// The holder adds nothing around its handle.
template <class Handle>
constexpr bool holder_is_bare() {
  return sizeof(CapsuleHolder<Handle>) == sizeof(Handle) && alignof(CapsuleHolder<Handle>) == alignof(Handle) &&
         std::is_standard_layout_v<CapsuleHolder<Handle>> == std::is_standard_layout_v<Handle>;
}

}  // namespace ov::py
