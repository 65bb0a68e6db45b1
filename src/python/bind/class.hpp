// Classes of the module: heap types built once per process from a constant
// description plus the item blocks that method groups register at load time.
#pragma once

#include <atomic>
#include <concepts>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/bind/borrow.hpp"
#include "python/bind/frame.hpp"
#include "python/bind/pyerr.hpp"

namespace ov::py {

struct ClassInfo {
  const char* name;            // the Python name; the type is "builtins.<name>"
  const char* doc = "";        // "" for none; "Name(sig)\n--\n\n..." gives the text signature
  bool subclassable = false;
  bool registered = false;     // added to the module by its registration
  // Operations run without the capturing fault hook: a fault leaves through
  // the outer layer as the boundary fault, not as PyInternalPanicError.
  bool plain_frame = false;
  PyTypeObject* (*base)() = nullptr;  // null: object
};

// What instances look like: header, payload, borrow flag, and whether the
// payload was built. Only new_instance builds one; an instance allocated by
// any other road (object.__new__, reached through a `__new__` rebound from
// Python) is zero-filled, reads as unbuilt, and its payload is never used,
// visited or destroyed.
template <class P>
struct Instance {
  PyObject ob_base;
  P payload;
  BorrowFlag borrow;
  bool built;
};

using ClassAttrFn = PyResult<PyRef> (*)();

// One member of a class: a method, an attribute getter or setter, a class
// attribute or a type slot.
struct Item {
  enum class Kind : std::uint8_t { Method, Getter, Setter, ClassAttr, Slot };
  explicit Item(Kind k) : kind(k) {}
  Kind kind;
  const char* name = nullptr;
  std::string doc;
  int flags = 0;        // method flags
  int slot = 0;         // type slot id
  // Item lookup and assignment by index: the sequence slots join the mapping
  // slot (keys that are names get the mapping slot alone, so that the
  // interpreter neither iterates the class by index nor takes it for a
  // sequence).
  bool by_index = false;
  void* fn = nullptr;   // method, getter, setter or slot function
  ClassAttrFn attr = nullptr;
};

struct ClassDesc {
  ClassInfo info;
  Py_ssize_t basicsize;
  destructor dealloc;
  // Both set for a class that takes part in the cyclic garbage collector.
  traverseproc traverse = nullptr;
  inquiry clear = nullptr;
  std::vector<const std::vector<Item>*> blocks{};
  // The type cell: the type once built, then the class attributes in place.
  std::atomic<PyTypeObject*> type{nullptr};
  std::atomic<bool> attrs_ready{false};
  std::mutex filling_mutex{};
  std::vector<std::thread::id> filling{};  // threads filling the class attributes now
};

// The type, creating it and its class attributes first when needed. For the
// module's registration: the error is RuntimeError "An error occurred while
// initializing class {}" with the chain of causes.
PyResult<PyTypeObject*> type_or_error(ClassDesc& desc);
// For every other caller: the failure is reported as unraisable and becomes
// the fault "failed to create type object for `{}`".
PyTypeObject* type_or_fault(ClassDesc& desc);

// Classes flagged `registered`, for the module's registration by name.
std::vector<ClassDesc*>& registered_classes();
bool add_registered_class(ClassDesc* desc);

PyObject* empty_tuple();

// Destroys the payload (when built) and frees the instance.
template <class P>
void release_instance(PyObject* self) {
  release_layer([self] {
    PyTypeObject* type = Py_TYPE(self);
    auto* inst = reinterpret_cast<Instance<P>*>(self);
    if (inst->built) inst->payload.~P();
    type->tp_free(self);
    Py_DECREF(type);
  });
}

// The release of an instance of a class outside the collector.
template <class P>
void dealloc_instance(PyObject* self) {
  // Off the collector's list before the payload goes (a Python subclass is
  // collected): a collection started by a finaliser below must not walk a
  // half-destroyed payload.
  if (PyType_IS_GC(Py_TYPE(self))) PyObject_GC_UnTrack(self);
  release_instance<P>(self);
}

// The release of an instance of a collected class. Its payload may hold the
// last reference to another such instance, and that one to the next: past a
// nesting depth, the interpreter's trashcan puts the release off until the
// outer ones are done, as for its own containers, so that a chain of any
// length is released without running the C stack out. The trashcan links
// what it puts off through the collector's header, so the instance leaves
// the collector's list first; it acts only for the class's own instances (a
// Python subclass's release has its own trashcan).
template <class P>
void dealloc_collected(PyObject* self) {
  PyObject_GC_UnTrack(self);
  Py_TRASHCAN_BEGIN(self, dealloc_collected<P>)
  release_instance<P>(self);
  Py_TRASHCAN_END
}

// A new object of `type` (the class or a subtype) owning `payload`.
template <class P>
PyResult<PyRef> new_instance(PyTypeObject* type, P&& payload) {
  static_assert(std::is_nothrow_move_constructible_v<P>);
  PyObject* obj = PyBaseObject_Type.tp_new(type, empty_tuple(), nullptr);
  if (obj == nullptr) return PyErr::fetch();
  auto* inst = reinterpret_cast<Instance<P>*>(obj);
  ::new (static_cast<void*>(&inst->payload)) P(std::move(payload));
  ::new (static_cast<void*>(&inst->borrow)) BorrowFlag();
  inst->built = true;
  return PyRef::steal(obj);
}

// A class whose payload may hold Python objects takes part in the collector
// by declaring, beside its `info`:
//   static int traverse_payload(const P&, visitproc, void*);
//   static void clear_payload(P&);
// traverse_payload visits every reference the payload holds alone, and
// nothing it shares with another holder: the collector subtracts each visit
// from the visited object's count, so a reference visited from two holders
// would make a live object look unreachable. clear_payload drops what
// traverse_payload visits and leaves a payload every operation still accepts.
template <class Tag, class P>
concept CollectedPayload = requires(const P& held, P& owned, visitproc visit, void* arg) {
  { Tag::traverse_payload(held, visit, arg) } -> std::same_as<int>;
  Tag::clear_payload(owned);
};

// Runs without the outer layer's draining: nothing may be released while the
// collector counts references.
template <class Tag, class P>
int traverse_instance(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  auto* inst = reinterpret_cast<Instance<P>*>(self);
  if (!inst->built) return 0;
  try {
    return Tag::traverse_payload(inst->payload, visit, arg);
  } catch (...) {
    abort_at_boundary();
  }
}

// Under the exclusive borrow, so that Python code run by a release cannot
// reach the payload half cleared. A borrowed object is in use further up
// the stack and so not garbage: it is left as it is.
template <class Tag, class P>
int clear_instance(PyObject* self) {
  auto* inst = reinterpret_cast<Instance<P>*>(self);
  if (!inst->built) return 0;
  BorrowGuard<Borrow::Exclusive> guard;
  if (!BorrowGuard<Borrow::Exclusive>::take(inst->borrow, guard)) return 0;
  release_layer([inst] { Tag::clear_payload(inst->payload); });
  return 0;
}

template <class Tag, class P>
constexpr destructor dealloc_slot() {
  if constexpr (CollectedPayload<Tag, P>) return &dealloc_collected<P>;
  return &dealloc_instance<P>;
}
template <class Tag, class P>
constexpr traverseproc traverse_slot() {
  if constexpr (CollectedPayload<Tag, P>) return &traverse_instance<Tag, P>;
  return nullptr;
}
template <class Tag, class P>
constexpr inquiry clear_slot() {
  if constexpr (CollectedPayload<Tag, P>) return &clear_instance<Tag, P>;
  return nullptr;
}

// Base of every class binding:
//   struct PyFoo : Class<PyFoo, FooPayload> {
//     static constexpr ClassInfo info{.name = "PyFoo", .doc = "PyFoo()\n--\n\n"};
//   };
template <class Tag, class P>
struct Class {
  using payload_type = P;
  using instance_type = Instance<P>;

  static inline constinit ClassDesc desc_{Tag::info, sizeof(Instance<P>), dealloc_slot<Tag, P>(),
                                          traverse_slot<Tag, P>(), clear_slot<Tag, P>()};
  static inline const bool registered_ = Tag::info.registered && add_registered_class(&desc_);

  static PyTypeObject* type() {
    if (desc_.attrs_ready.load(std::memory_order_acquire)) {
      return desc_.type.load(std::memory_order_relaxed);
    }
    return type_or_fault(desc_);
  }
  // An instance of the class or a subclass whose payload was built: the test
  // before any read of the payload of an object that is not `self`.
  static bool check(PyObject* obj) { return PyObject_TypeCheck(obj, type()) && built(obj); }
  // For an object known to be an instance (by a test of its type).
  static bool built(PyObject* obj) { return instance(obj)->built; }
  static Instance<P>* instance(PyObject* obj) { return reinterpret_cast<Instance<P>*>(obj); }
  static P& payload(PyObject* obj) { return instance(obj)->payload; }
  static BorrowFlag& borrow_flag(PyObject* obj) { return instance(obj)->borrow; }

  // A new instance of the class itself.
  static PyResult<PyRef> create(P payload) { return new_instance<P>(type(), std::move(payload)); }
};

// A result that becomes a new object of class Cls when the result is
// converted, after the operation's work:  return New<PyFoo>{payload};
template <class Cls>
struct New {
  typename Cls::payload_type payload;
};

// One block of items of a class, registered while the module is loaded:
//   const Items<PyFoo> kItems{M::method<...>(), M::getter<...>()};
template <class Cls>
class Items {
 public:
  Items(std::initializer_list<Item> items) : Items(std::vector<Item>(items)) {}
  explicit Items(std::vector<Item> items) : items_(std::move(items)) {
    (void)Cls::registered_;
    Cls::desc_.blocks.push_back(&items_);
  }
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;

 private:
  std::vector<Item> items_;
};

}  // namespace ov::py
