// Capsule names: "orvomodel.abi{ABI}.{base}", interned once per process so
// that every capsule of one kind carries the very same name pointer (the
// interpreter keeps only the pointer). Interned names are never freed: a
// capsule naming one may outlive this module's objects, or live in another
// module.
//
// Faults (internal checks the fixed base names never trigger), in this order:
// "capsule base names are valid UTF-8", "capsule names never contain an
// interior NUL byte", "capsule name table poisoned". A fault while the
// table's lock is held poisons the table for good; nothing is inserted by a
// call that faults.
#pragma once

#include <cstdint>
#include <string_view>

#include "python/ffi/ov_capsule.h"

namespace ov::py {

inline constexpr std::uint32_t kCapsuleAbi = OV_CAPSULE_ABI;

// The interned full name of `base`: the same pointer for equal base names,
// in every thread, until the process ends.
const char* capsule_name(std::string_view base);

// The kinds of capsule the module makes and takes.
enum class CapsuleKind : std::uint8_t {
  Constraint,
  Expression,
  Objective,
  Environment,
  Collection,
  ModelConstraints,
  Bounds,
  PassContext,
  Solution,
  Model,
  ModelMetadata,
  VariableEnvironment,
  ModelSpecs,
};
inline constexpr std::size_t kCapsuleKinds = 13;

std::string_view base_name(CapsuleKind kind);
// capsule_name(base_name(kind)), remembered after its first call so that a
// hot call neither formats nor locks.
const char* capsule_name(CapsuleKind kind);

}  // namespace ov::py
