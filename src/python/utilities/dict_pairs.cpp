/*
 * Snapshots a dict's pairs as held references before conversion, and afterwards checks the dict
 * against that snapshot.
 */
#include "python/utilities/dict_pairs.hpp"

namespace ov::py {

PyResult<DictPairs> dict_pairs(PyObject* obj) {
  if (!PyDict_Check(obj)) return not_an_instance(obj, "dict");
  DictPairs pairs;
  pairs.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(obj)));
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(obj, &pos, &key, &value)) pairs.emplace_back(PyRef::borrow(key), PyRef::borrow(value));
  return pairs;
}

PyStatus require_dict_unchanged(PyObject* dict, const DictPairs& pairs) {
  bool unchanged = PyDict_Size(dict) == static_cast<Py_ssize_t>(pairs.size());
  for (std::size_t i = 0; unchanged && i < pairs.size(); ++i) {
    PyObject* now = PyDict_GetItemWithError(dict, pairs[i].first.get());
    if (now == nullptr && PyErr_Occurred()) return PyErr::fetch();
    // Values are compared by identity, not equality, so replacing a value with an equal object
    // still counts as a change; a missing key gives null and fails.
    unchanged = now == pairs[i].second.get();
  }
  if (!unchanged) return runtime_error(kDictChanged);
  return Unit{};
}

}  // namespace ov::py
