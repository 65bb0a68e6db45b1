// The metadata map of a model. Values are Python objects held by reference;
// the map's lock is held only while entries are looked up or swapped, so
// str() of a value and the release of a replaced or removed one run after
// it is released.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "python/model/py_model.hpp"

namespace ov::py {

MetadataMap::~MetadataMap() {
  if (PyGILState_Check()) return;  // the values are released right after, by the map itself
  for (std::size_t i = 0; i < size(); ++i) release_later(value_at_position(i).release());
}

int traverse_metadata(const SharedMetadata& map, visitproc visit, void* arg) {
  if (map.use_count() != 1) return 0;
  int rc = 0;
  map.try_read([&](const MetadataMap& m) {
    for (const auto& entry : m) {
      rc = visit(entry.second.get(), arg);
      if (rc != 0) return;
    }
  });
  return rc;
}

void clear_metadata(const SharedMetadata& map) {
  if (map.use_count() != 1) return;
  MetadataMap taken;
  map.try_write([&](MetadataMap& m) { std::swap(taken, m); });
  // `taken` releases the values here, after the lock.
}

namespace {

using M = Members<PyModelMetadata>;

using Snapshot = std::vector<std::pair<std::string, PyRef>>;

Snapshot snapshot(const SharedMetadata& map) {
  return map.read([](const MetadataMap& m) {
    Snapshot out;
    out.reserve(m.size());
    for (const auto& [key, value] : m) out.emplace_back(key, value.clone());
    return out;
  });
}

SharedMetadata new_metadata() { return new_model_metadata(); }

std::size_t size(const SharedMetadata& map) {
  return map.read([](const MetadataMap& m) { return m.size(); });
}

bool contains(const SharedMetadata& map, Str key) {
  return map.read([&](const MetadataMap& m) { return m.find_ptr(key.text) != nullptr; });
}

PyRef get_item(const SharedMetadata& map, Str key) {
  PyRef found = map.read([&](const MetadataMap& m) {
    const PyRef* v = m.find_ptr(key.text);
    return v ? v->clone() : PyRef();
  });
  return found ? std::move(found) : PyRef::none();
}

void set_item(SharedMetadata& map, Str key, PyObject* value) {
  PyRef old = map.write([&](MetadataMap& m) {
    PyRef incoming = PyRef::borrow(value);
    if (PyRef* slot = m.find_ptr(key.text)) return std::exchange(*slot, std::move(incoming));
    m.emplace(std::string(key.text), std::move(incoming));
    return PyRef();
  });
}

void del_item(SharedMetadata& map, Str key) {
  PyRef old = map.write([&](MetadataMap& m) {
    PyRef* slot = m.find_ptr(key.text);
    if (!slot) return PyRef();
    PyRef removed = std::move(*slot);
    m.swap_remove(key.text);
    return removed;
  });
}

PyResult<PyRef> to_dict(const SharedMetadata& map) {
  Snapshot entries = snapshot(map);
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return PyErr::fetch();
  for (const auto& [key, value] : entries) {
    PyRef k = PyRef::steal(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())));
    // Only running out of memory fails here (str keys run no Python code).
    if (!k || PyDict_SetItem(dict.get(), k.get(), value.get()) < 0) return PyErr::fetch();
  }
  return dict;
}

// str() of a value; when it raises, the exception is reported as unraisable
// and the value reads "<unprintable {type} object>".
std::string value_text(PyObject* value) {
  PyRef text = PyRef::steal(PyObject_Str(value));
  std::string_view utf8;
  if (text && utf8_of(text.get(), utf8)) return std::string(utf8);
  if (PyErr_Occurred()) PyErr_WriteUnraisable(value);
  PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(value)));
  std::string_view type_name;
  if (name && utf8_of(name.get(), type_name)) return "<unprintable " + std::string(type_name) + " object>";
  PyErr_Clear();
  return "<unprintable object>";
}

// The maps whose text this thread is making. A map met again inside its own
// text (a value holding it, through any of its views) reads "{...}", as a
// dict that holds itself does: letting it recurse to the interpreter's limit
// costs exponential time once two entries hold it.
thread_local std::vector<const MetadataMap*> t_printing;

// "{'k': 'v', ...}", continued on a new line indented by two spaces where an
// entry would pass column 80.
std::string metadata_text(const SharedMetadata& map) {
  const MetadataMap* const self = map.read([](const MetadataMap& m) { return &m; });
  if (std::ranges::find(t_printing, self) != t_printing.end()) return "{...}";
  t_printing.push_back(self);
  struct Done {
    ~Done() { t_printing.pop_back(); }
  } done;
  Snapshot entries = snapshot(map);
  std::string out = "{";
  std::size_t column = 1;
  bool first = true;
  for (const auto& [key, value] : entries) {
    const std::string entry = "'" + key + "': '" + value_text(value.get()) + "'";
    const std::size_t len = entry.size();
    if (first) {
      column += len;
      first = false;
    } else if (column + 2 + len <= 80) {
      out += ", ";
      column += 2 + len;
    } else {
      out += ",\n  ";
      column = 2 + len;
    }
    out += entry;
  }
  out += "}";
  return out;
}

const Items<PyModelMetadata> kMetadataItems{
    M::constructor<"__new__()", &new_metadata>(),
    M::len<&size>(),
    M::contains<&contains>(),
    M::getitem<&get_item>(),
    M::setitem<&set_item, &del_item>(),
    M::method<"get_item(key)", &get_item>(),
    M::method<"set_item(key, value)", &set_item>(),
    M::method<"del_item(key)", &del_item>(),
    M::method<"to_dict()", &to_dict>(),
    M::unary<Py_tp_str, &metadata_text>(),
    M::unary<Py_tp_repr, &metadata_text>(),
};

}  // namespace
}  // namespace ov::py
