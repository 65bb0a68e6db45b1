/*
 * Builds and interns the full capsule name for each base name, so that equal base names always
 * yield one pointer that stays valid until the process ends. The string overload formats
 * "orvomodel.abi{ABI}.{base}" and looks the base up in a process-wide map under a mutex. A
 * `TableLock` guards that mutex and poisons the table if a fault unwinds while the lock is held.
 * The `CapsuleKind` overload maps the kind to its base name and caches the interned pointer in an
 * atomic slot, so later calls take no lock.
 */
#include "python/ffi/capsule_name.hpp"

#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "fault/fault.hpp"
#include "util/utf8.hpp"

namespace ov::py {
namespace {

// One per process, never freed: interned names must stay valid for capsules
// that outlive the module. Entries are only ever added.
struct NameTable {
  // Guards every read and insert of `names`.
  std::mutex mutex;
  // Set by `TableLock` when a fault unwinds with the lock held; once set, every later string call
  // faults.
  bool poisoned = false;
  // Node-based: an entry's text never moves once inserted.
  std::unordered_map<std::string, std::string> names;
};

NameTable& name_table() {
  // Allocated on the heap and never deleted, so the table outlives static destruction; the
  // function-local static is initialised once, even when threads race.
  static NameTable* table = new NameTable();
  return *table;
}

// Holds the table's lock; a fault unwinding through it poisons the table.
class TableLock {
 public:
  // Records how many exceptions were already in flight, so the destructor can tell unwinding that
  // starts inside the lock apart from unwinding that was already under way.
  explicit TableLock(NameTable& table) : table_(table), unwinding_(std::uncaught_exceptions()) {
    table_.mutex.lock();
  }
  ~TableLock() {
    if (std::uncaught_exceptions() > unwinding_) table_.poisoned = true;
    table_.mutex.unlock();
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  NameTable& table_;
  int unwinding_;
};

// Indexed by the `CapsuleKind` value, so the order must match the enum: `Bounds` is 6, and
// `kBaseNames[6]` is `OV_CAPSULE_BOUNDS`.
constexpr std::array<std::string_view, kCapsuleKinds> kBaseNames{
    OV_CAPSULE_CONSTRAINT,   OV_CAPSULE_EXPRESSION,         OV_CAPSULE_OBJECTIVE,
    OV_CAPSULE_ENVIRONMENT,  OV_CAPSULE_COLLECTION,         OV_CAPSULE_MODEL_CONSTRAINTS,
    OV_CAPSULE_BOUNDS,       OV_CAPSULE_PASS_CONTEXT,       OV_CAPSULE_SOLUTION,
    OV_CAPSULE_MODEL,        OV_CAPSULE_MODEL_METADATA,     OV_CAPSULE_VARIABLE_ENVIRONMENT,
    OV_CAPSULE_MODEL_SPECS,
};

// Caches one interned pointer per kind; null means not looked up yet.
std::array<std::atomic<const char*>, kCapsuleKinds> g_interned{};

}  // namespace

const char* capsule_name(std::string_view base) {
  if (!util::is_valid_utf8(base)) fault("capsule base names are valid UTF-8");
  // With base "builtins.capsule.PyBounds" and ABI 2, `full` becomes
  // "orvomodel.abi2.builtins.capsule.PyBounds".
  std::string full = "orvomodel.abi";
  full += std::to_string(kCapsuleAbi);
  full += '.';
  full += base;
  // An interior NUL would make `c_str()` cut the name short.
  if (full.find('\0') != std::string::npos) fault("capsule names never contain an interior NUL byte");

  NameTable& table = name_table();
  TableLock lock(table);
  if (table.poisoned) fault("capsule name table poisoned");
  // On a repeated base, `try_emplace` leaves `full` unused and returns the entry that already
  // exists, so the pointer first handed out is returned again.
  auto [it, inserted] = table.names.try_emplace(std::string(base), std::move(full));
  (void)inserted;
  return it->second.c_str();
}

std::string_view base_name(CapsuleKind kind) { return kBaseNames[static_cast<std::size_t>(kind)]; }

const char* capsule_name(CapsuleKind kind) {
  auto& slot = g_interned[static_cast<std::size_t>(kind)];
  const char* name = slot.load(std::memory_order_acquire);
  // Two threads may both find the slot empty; both get the same interned pointer, so storing it
  // twice is harmless.
  if (name == nullptr) {
    name = capsule_name(base_name(kind));
    slot.store(name, std::memory_order_release);
  }
  return name;
}

}  // namespace ov::py
