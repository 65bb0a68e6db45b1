/*
 * Builds each class's heap type from its item blocks on first request, then fills in its class
 * attributes once per process. build_type walks every block and rejects a name or a slot given
 * twice. It gathers methods, paired getters and setters, and slots into tables kept for the
 * process, then hands them to PyType_FromSpecWithBases. type_or_error publishes the type through
 * an atomic compare-exchange and evaluates the class attributes while the filling list marks the
 * threads inside that step; attrs_ready is set only once all the values are stored. type_or_fault
 * reports any failure as unraisable and then faults.
 */
#include "python/bind/class.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "fault/fault.hpp"

namespace ov::py {
namespace {

// Sequence item access in terms of the mapping operation.
PyObject* sequence_item(PyObject* self, Py_ssize_t index) {
  // The sequence slot gets the index as a C integer, so it is rebuilt as a Python int and passed
  // to the mapping operation, and both slots share one implementation.
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return nullptr;
  PyObject* result = PyObject_GetItem(self, key);
  Py_DECREF(key);
  return result;
}

int sequence_assign(PyObject* self, Py_ssize_t index, PyObject* value) {
  PyObject* key = PyLong_FromSsize_t(index);
  if (key == nullptr) return -1;
  // A null value means deletion, as the sequence assignment slot defines it.
  const int rc = value != nullptr ? PyObject_SetItem(self, key, value) : PyObject_DelItem(self, key);
  Py_DECREF(key);
  return rc;
}

// Puts the cause under the class-level RuntimeError, keeping it in the chain.
PyErr init_error(const ClassDesc& desc, PyErr cause) {
  return chain(runtime_error(std::string("An error occurred while initializing class ") + desc.info.name),
               std::move(cause));
}

PyResult<PyRef> build_type(ClassDesc& desc) {
  // The tables must outlive the type, which lives for the process.
  auto* methods = new std::vector<PyMethodDef>();
  auto* getsets = new std::vector<PyGetSetDef>();
  std::vector<PyType_Slot> slots;
  // Methods, attributes and class attributes share one set of names, so a name used by two kinds
  // of item counts as a duplicate too.
  std::set<std::string_view> names;
  std::set<int> slot_ids;
  bool has_new = false;

  auto duplicate = [&](std::string_view what) {
    std::string msg = "`";
    msg.append(desc.info.name).append("` defines ").append(what).append(" twice");
    return runtime_error(std::move(msg));
  };
  for (const auto* block : desc.blocks) {
    for (const Item& item : *block) {
      switch (item.kind) {
        case Item::Kind::Method:
          if (!names.insert(item.name).second) return duplicate(item.name);
          methods->push_back(PyMethodDef{item.name, reinterpret_cast<PyCFunction>(item.fn), item.flags,
                                         item.doc.empty() ? nullptr : item.doc.c_str()});
          break;
        case Item::Kind::Getter:
        case Item::Kind::Setter: {
          // A getter and a setter of one name fill a single PyGetSetDef. The name is claimed only
          // when the entry is first made, and each half may be set only once.
          auto it = std::find_if(getsets->begin(), getsets->end(), [&](const PyGetSetDef& g) {
            return std::string_view(g.name) == item.name;
          });
          if (it == getsets->end()) {
            if (!names.insert(item.name).second) return duplicate(item.name);
            getsets->push_back(PyGetSetDef{item.name, nullptr, nullptr, nullptr, nullptr});
            // Points at the entry just pushed; the vector is not touched again until the iterator
            // is used.
            it = getsets->end() - 1;
          }
          if (item.kind == Item::Kind::Getter) {
            if (it->get != nullptr) return duplicate(item.name);
            it->get = reinterpret_cast<getter>(item.fn);
            // The attribute's doc comes from the getter; a setter's doc is not read.
            it->doc = item.doc.empty() ? nullptr : item.doc.c_str();
          } else {
            if (it->set != nullptr) return duplicate(item.name);
            it->set = reinterpret_cast<setter>(item.fn);
          }
          break;
        }
        case Item::Kind::ClassAttr:
          if (!names.insert(item.name).second) return duplicate(item.name);
          break;
        case Item::Kind::Slot:
          if (!slot_ids.insert(item.slot).second) return duplicate("a type slot");
          slots.push_back(PyType_Slot{item.slot, item.fn});
          // Without a constructor slot, the type is made uninstantiable below.
          if (item.slot == Py_tp_new) has_new = true;
          // An index-keyed subscript also fills the sequence slot with a forwarder back to the
          // mapping operation; assignment is handled the same way just below.
          if (item.by_index && item.slot == Py_mp_subscript) {
            slots.push_back(PyType_Slot{Py_sq_item, reinterpret_cast<void*>(&sequence_item)});
          }
          if (item.by_index && item.slot == Py_mp_ass_subscript) {
            slots.push_back(PyType_Slot{Py_sq_ass_item, reinterpret_cast<void*>(&sequence_assign)});
          }
          break;
      }
    }
  }
  // The all-null sentinel is pushed before data() is read, so a reallocation it causes cannot
  // leave the slot pointing at freed storage. An empty table adds no slot.
  if (!methods->empty()) {
    methods->push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    slots.push_back(PyType_Slot{Py_tp_methods, methods->data()});
  }
  if (!getsets->empty()) {
    getsets->push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
    slots.push_back(PyType_Slot{Py_tp_getset, getsets->data()});
  }
  // An empty doc sets no tp_doc.
  if (desc.info.doc != nullptr && desc.info.doc[0] != '\0') {
    slots.push_back(PyType_Slot{Py_tp_doc, const_cast<char*>(desc.info.doc)});
  }
  slots.push_back(PyType_Slot{Py_tp_dealloc, reinterpret_cast<void*>(desc.dealloc)});
  unsigned int flags = Py_TPFLAGS_DEFAULT;
  // traverse and clear are set together, so only traverse is tested; taking part in the collector
  // also needs the GC flag.
  if (desc.traverse != nullptr) {
    slots.push_back(PyType_Slot{Py_tp_traverse, reinterpret_cast<void*>(desc.traverse)});
    slots.push_back(PyType_Slot{Py_tp_clear, reinterpret_cast<void*>(desc.clear)});
    flags |= Py_TPFLAGS_HAVE_GC;
  }
  // Terminates the slot array; the flags below still reach the spec, which is built afterwards.
  slots.push_back(PyType_Slot{0, nullptr});

  if (desc.info.subclassable) flags |= Py_TPFLAGS_BASETYPE;
  if (!has_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;

  // Kept for the process like the tables; the name "PyFoo", for example, gives "builtins.PyFoo".
  auto* qualified = new std::string(std::string("builtins.") + desc.info.name);
  // Item size 0: every instance has the fixed size of Instance<P>.
  PyType_Spec spec{qualified->c_str(), static_cast<int>(desc.basicsize), 0, flags, slots.data()};

  // Left empty, the PyRef gives null bases, so the type derives from object.
  PyRef bases;
  if (desc.info.base != nullptr) {
    PyTypeObject* base = desc.info.base();
    bases = PyRef::steal(PyTuple_Pack(1, reinterpret_cast<PyObject*>(base)));
    if (!bases) return PyErr::fetch();
  }
  PyObject* type = PyType_FromSpecWithBases(&spec, bases.get());
  if (type == nullptr) return PyErr::fetch();
  return PyRef::steal(type);
}

// Takes the thread's identity off the filling list however the filling ends,
// a fault included: left behind, it would hand this thread the bare type forever.
class FillingScope {
 public:
  FillingScope(ClassDesc& desc, std::thread::id me) : desc_(desc), me_(me) {}
  ~FillingScope() {
    std::lock_guard lock(desc_.filling_mutex);
    // Erases this thread's entry. A thread is listed at most once, because type_or_error returns
    // early when it is already there.
    std::erase(desc_.filling, me_);
  }
  FillingScope(const FillingScope&) = delete;
  FillingScope& operator=(const FillingScope&) = delete;

 private:
  ClassDesc& desc_;
  std::thread::id me_;
};

}  // namespace

// Created on first use and never released; new_instance passes it to object.__new__ as the empty
// argument tuple.
PyObject* empty_tuple() {
  static PyObject* const tuple = PyTuple_New(0);
  return tuple;
}

// A function-local static exists before any static initialiser that registers a class uses it,
// whatever the order in which translation units are initialised.
std::vector<ClassDesc*>& registered_classes() {
  static std::vector<ClassDesc*> classes;
  return classes;
}

// Returns true so that it can initialise the static bool Class::registered_.
bool add_registered_class(ClassDesc* desc) {
  registered_classes().push_back(desc);
  return true;
}

PyResult<PyTypeObject*> type_or_error(ClassDesc& desc) {
  // Once any thread has stored the type, it is reused, and only the attribute stage may remain.
  PyTypeObject* type = desc.type.load(std::memory_order_acquire);
  if (type == nullptr) {
    // Several threads may build a type at once. The one that loses the exchange drops its own and
    // takes the stored one, which the failed exchange writes into `expected`.
    auto built = build_type(desc);
    if (!built) return init_error(desc, std::move(built).error());
    auto* mine = reinterpret_cast<PyTypeObject*>(built->release());
    PyTypeObject* expected = nullptr;
    if (desc.type.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
      type = mine;
    } else {
      Py_DECREF(mine);  // another thread stored its type first
      type = expected;
    }
  }
  // The attributes are already in place, so nothing more is needed.
  if (desc.attrs_ready.load(std::memory_order_acquire)) return type;

  const auto me = std::this_thread::get_id();
  {
    std::lock_guard lock(desc.filling_mutex);
    // A request from inside this thread's own filling sees the bare type.
    if (std::find(desc.filling.begin(), desc.filling.end(), me) != desc.filling.end()) return type;
    // Listing this thread lets a class attribute that asks for this same type get the bare type
    // instead of recursing.
    desc.filling.push_back(me);
  }
  FillingScope filling(desc, me);
  // Values are computed into this local list first, so an attribute that fails to compute leaves
  // the type's dict as it was.
  std::vector<std::pair<const char*, PyRef>> values;
  for (const auto* block : desc.blocks) {
    for (const Item& item : *block) {
      if (item.kind != Item::Kind::ClassAttr) continue;
      // Called once on each filling attempt. A failure gives, for example, "An error occurred
      // while initializing `PyFoo.x`", nested under the class error.
      auto value = item.attr();
      if (!value) {
        PyErr attr_err = chain(runtime_error(std::string("An error occurred while initializing `") +
                                             desc.info.name + "." + item.name + "`"),
                               std::move(value).error());
        return init_error(desc, std::move(attr_err));
      }
      values.emplace_back(item.name, std::move(*value));
    }
  }
  // Under the interpreter lock, the flag decides which thread's values stay.
  if (!desc.attrs_ready.load(std::memory_order_acquire)) {
    for (auto& [name, value] : values) {
      if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name, value.get()) < 0) {
        PyErr dict_err = chain(runtime_error(std::string("An error occurred while initializing `") +
                                             desc.info.name + ".__dict__`"),
                               PyErr::fetch());
        return init_error(desc, std::move(dict_err));
      }
    }
    desc.attrs_ready.store(true, std::memory_order_release);
    std::lock_guard lock(desc.filling_mutex);
    // Clears the entries of every thread, not only this one's; the other threads' scopes then find
    // nothing to erase.
    desc.filling.clear();
  }
  return type;
}

PyTypeObject* type_or_fault(ClassDesc& desc) {
  auto type = type_or_error(desc);
  if (type) return *type;
  std::move(type).error().restore();
  // The pending error is printed before the fault, which carries only the class name.
  PyErr_WriteUnraisable(nullptr);
  fault(std::string("failed to create type object for `") + desc.info.name + "`");
}

}  // namespace ov::py
