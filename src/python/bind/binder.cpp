/*
 * Binds a Python call's arguments to parameter slots and raises TypeErrors with fixed texts.
 * bind_vector (vectorcall, with keyword values after the positionals in one array) and bind_tuple
 * (tuple and dict) both clear every slot, then drive one Binder in a fixed order. positional also
 * creates *args and **kwargs; keyword runs once per keyword; finish reports positional-only names
 * given by keyword, then missing arguments. A failing step leaves a Python error pending and
 * returns false, which ends the binding.
 */
#include "python/bind/binder.hpp"

#include <vector>

#include "python/bind/pyerr.hpp"

namespace ov::py {

std::string full_name(const char* cls, std::string_view op) {
  std::string out;
  if (cls != nullptr) {
    out += cls;
    out += '.';
  }
  out += op;
  out += "()";
  return out;
}

// Count 0 gives an empty string. Exactly two names get " and " with no comma; three or more get ",
// " and a final ", and ".
std::string quoted_list(const std::string_view* names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (count == 2) {
        out += " and ";
      } else {
        out += i + 1 == count ? ", and " : ", ";
      }
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

namespace {

// Text of a keyword name for messages, whatever the object is.
std::string keyword_text(PyObject* key) {
  // A str key is used as it is; any other key goes through str(). backslashreplace turns what
  // UTF-8 cannot encode into escapes.
  PyObject* text = PyUnicode_Check(key) ? Py_NewRef(key) : PyObject_Str(key);
  std::string out;
  if (text != nullptr) {
    if (PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace")) {
      out.assign(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
      Py_DECREF(bytes);
    }
    Py_DECREF(text);
  }
  // Any error from str() or the encoding is dropped, leaving empty text, so the TypeError raised
  // next is the one pending.
  PyErr_Clear();
  return out;
}

class Binder {
 public:
  Binder(const SigView& sig, const char* cls, BoundArgs out) : sig_(sig), cls_(cls), out_(out) {}

  bool positional(PyObject* const* args, Py_ssize_t nargs) {
    const Py_ssize_t n_pos = sig_.n_pos;
    // Example: n_pos 3, two required, five given, no *args gives "f() takes from 2 to 3 positional
    // arguments but 5 were given".
    if (nargs > n_pos && !sig_.varargs) {
      std::string msg = full_name(cls_, sig_.op);
      if (sig_.n_required_pos == sig_.n_pos) {
        msg += " takes " + std::to_string(n_pos) + " positional arguments but ";
      } else {
        msg += " takes from " + std::to_string(sig_.n_required_pos) + " to " +
               std::to_string(n_pos) + " positional arguments but ";
      }
      msg += std::to_string(nargs);
      msg += nargs == 1 ? " was given" : " were given";
      return fail(std::move(msg));
    }
    const Py_ssize_t taken = nargs < n_pos ? nargs : n_pos;
    for (Py_ssize_t i = 0; i < taken; ++i) out_.slots[i] = args[i];
    nargs_ = taken;
    if (sig_.varargs) {
      // The tuple holds its own references to the surplus; PyTuple_SET_ITEM takes over the one
      // Py_NewRef made.
      PyObject* extra = PyTuple_New(nargs - taken);
      if (extra == nullptr) return false;
      for (Py_ssize_t i = taken; i < nargs; ++i) PyTuple_SET_ITEM(extra, i - taken, Py_NewRef(args[i]));
      *out_.varargs = PyRef::steal(extra);
    }
    if (sig_.varkw) {
      // Made even when no keyword follows, so extra_keyword always has a dict to add to.
      PyObject* dict = PyDict_New();
      if (dict == nullptr) return false;
      *out_.varkw = PyRef::steal(dict);
    }
    return true;
  }

  bool keyword(PyObject* key, PyObject* value) {
    std::string_view name;
    const bool text = PyUnicode_Check(key) && utf8_of(key, name);
    if (text) {
      // Keyword-only parameters are searched first, then the positional ones by name.
      for (std::size_t j = 0; j < sig_.n_kwonly; ++j) {
        if (sig_.params[sig_.n_pos + j].name == name) return fill(sig_.n_pos + j, name, value);
      }
      for (std::size_t i = 0; i < sig_.n_pos; ++i) {
        if (sig_.params[i].name != name) continue;
        // A positional-only name given by keyword goes to **kwargs when there is one. Otherwise it
        // is only noted, so that finish can name every such argument in one error.
        if (i < sig_.n_posonly) {
          if (sig_.varkw) return extra_keyword(key, value);
          posonly_.push_back(sig_.params[i].name);
          return true;
        }
        return fill(i, name, value);
      }
    }
    // A non-str key, or one utf8_of could not convert, also ends up here.
    if (sig_.varkw) return extra_keyword(key, value);
    return fail(full_name(cls_, sig_.op) + " got an unexpected keyword argument '" +
                keyword_text(key) + "'");
  }

  bool finish() {
    if (!posonly_.empty()) {
      return fail(full_name(cls_, sig_.op) +
                  " got some positional-only arguments passed as keyword arguments: " +
                  quoted_list(posonly_.data(), posonly_.size()));
    }
    std::vector<std::string_view> missing;
    // Slots before nargs_ were filled positionally, so only later required ones can be missing.
    // Example: (a, b, c=…) called as f(1) reports 'b'.
    for (std::size_t i = static_cast<std::size_t>(nargs_); i < sig_.n_required_pos; ++i) {
      if (out_.slots[i] == nullptr) missing.push_back(sig_.params[i].name);
    }
    if (!missing.empty()) return fail_missing("positional", missing);
    for (std::size_t j = 0; j < sig_.n_kwonly; ++j) {
      const ParamInfo& p = sig_.params[sig_.n_pos + j];
      if (p.required && out_.slots[sig_.n_pos + j] == nullptr) missing.push_back(p.name);
    }
    if (!missing.empty()) return fail_missing("keyword", missing);
    return true;
  }

 private:
  // A slot that is already set, positionally or by an earlier keyword, means the same argument
  // came twice.
  bool fill(std::size_t index, std::string_view name, PyObject* value) {
    if (out_.slots[index] != nullptr) {
      return fail(full_name(cls_, sig_.op) + " got multiple values for argument '" +
                  std::string(name) + "'");
    }
    out_.slots[index] = value;
    // With `held`, the value is also kept in held[index], so it outlives its entry in the keyword
    // dict.
    if (out_.held != nullptr) out_.held[index] = PyRef::borrow(value);
    return true;
  }

  bool extra_keyword(PyObject* key, PyObject* value) {
    // A failing insert, such as a key whose hash raises, leaves its error pending.
    return PyDict_SetItem(out_.varkw->get(), key, value) == 0;
  }

  bool fail_missing(const char* kind, const std::vector<std::string_view>& names) {
    std::string msg = full_name(cls_, sig_.op) + " missing " + std::to_string(names.size()) +
                      " required " + kind + (names.size() == 1 ? " argument: " : " arguments: ");
    msg += quoted_list(names.data(), names.size());
    return fail(std::move(msg));
  }

  static bool fail(std::string msg) {
    type_error(std::move(msg)).restore();
    return false;
  }

  const SigView& sig_;
  const char* cls_;
  BoundArgs out_;
  Py_ssize_t nargs_ = 0;
  std::vector<std::string_view> posonly_;
};

}  // namespace

bool bind_vector(const SigView& sig, const char* cls, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames, BoundArgs out) {
  const std::size_t count = static_cast<std::size_t>(sig.n_pos) + sig.n_kwonly;
  // Every slot starts null, and finish reads null as not given.
  for (std::size_t i = 0; i < count; ++i) out.slots[i] = nullptr;
  // The common call: positional arguments only, nothing to collect.
  if (kwnames == nullptr && nargs <= sig.n_pos && nargs >= sig.n_required_pos && !sig.varargs &&
      !sig.varkw) {
    bool complete = true;
    // A required keyword-only parameter rules out the fast path, because only finish reports it
    // missing.
    for (std::size_t j = 0; j < sig.n_kwonly; ++j) complete &= !sig.params[sig.n_pos + j].required;
    if (complete) {
      for (Py_ssize_t i = 0; i < nargs; ++i) out.slots[i] = args[i];
      return true;
    }
  }
  Binder binder(sig, cls, out);
  if (!binder.positional(args, nargs)) return false;
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < nkw; ++i) {
      // In vectorcall the keyword values follow the positionals in `args`, in kwnames order.
      if (!binder.keyword(PyTuple_GET_ITEM(kwnames, i), args[nargs + i])) return false;
    }
  }
  return binder.finish();
}

bool bind_tuple(const SigView& sig, const char* cls, PyObject* args, PyObject* kwargs,
                BoundArgs out) {
  const std::size_t count = static_cast<std::size_t>(sig.n_pos) + sig.n_kwonly;
  for (std::size_t i = 0; i < count; ++i) out.slots[i] = nullptr;
  Binder binder(sig, cls, out);
  // A null tuple counts as no positional arguments; otherwise the tuple's item array serves as the
  // vector.
  PyObject* const* items = args != nullptr ? &PyTuple_GET_ITEM(args, 0) : nullptr;
  const Py_ssize_t nargs = args != nullptr ? PyTuple_GET_SIZE(args) : 0;
  if (!binder.positional(items, nargs)) return false;
  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      // Held through the step: a str subclass's hash, run when the pair goes
      // into **kwargs, may empty the dict.
      const PyRef key_held = PyRef::borrow(key);
      const PyRef value_held = PyRef::borrow(value);
      if (!binder.keyword(key, value)) return false;
    }
  }
  return binder.finish();
}

}  // namespace ov::py
