// The module's entry: definition, slot arrays, execution and registration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "python/bind/pyerr.hpp"

namespace ov::py {

// One record of the module slot array in the layout of the module-export
// interface of CPython 3.15: 16-bit id, 16-bit flags, 32 zero bits, then an
// 8-byte value (an address or an integer, as the flags say).
struct ModuleSlot {
  std::uint16_t id;
  std::uint16_t flags;
  std::uint32_t reserved;
  union {
    const void* address;
    std::uint64_t integer;
    int (*exec)(PyObject*);
  } value;
};
static_assert(sizeof(ModuleSlot) == 16);
static_assert(offsetof(ModuleSlot, id) == 0);
static_assert(offsetof(ModuleSlot, flags) == 2);
static_assert(offsetof(ModuleSlot, reserved) == 4);
static_assert(offsetof(ModuleSlot, value) == 8);

// The record slot 109 points at: bytes 1, 0, the 16-bit value 2, then zeros.
struct ModuleAbiInfo {
  std::uint8_t major;
  std::uint8_t minor;
  std::uint16_t flags;
  std::uint32_t reserved0;
  std::uint64_t reserved1;
};
static_assert(sizeof(ModuleAbiInfo) == 16);

inline constexpr std::uint16_t kSlotExec = 85;
inline constexpr std::uint16_t kSlotGil = 87;
inline constexpr std::uint16_t kSlotNested = 92;  // in a module definition: the slot array
inline constexpr std::uint16_t kSlotName = 100;
inline constexpr std::uint16_t kSlotDoc = 101;
inline constexpr std::uint16_t kSlotAbiInfo = 109;
inline constexpr std::uint16_t kSlotFlagStaticAddress = 2;
inline constexpr std::uint16_t kSlotFlagInteger = 4;

const ModuleSlot* module_slot_array();
PyModuleDef* module_definition();

// The execution function: 0 when `module` was filled, -1 with an exception.
int module_exec(PyObject* module);
PyStatus populate_module(PyObject* module);
// Appends `name` to `__all__` (creating the list when missing) and sets the
// attribute; borrows both.
PyStatus module_add(PyObject* module, PyObject* name, PyObject* value);
// Adds a built-in function made from a static method record, under its
// `__name__`, with the module as its bound object.
PyStatus add_module_function(PyObject* module, PyMethodDef* def);

}  // namespace ov::py
