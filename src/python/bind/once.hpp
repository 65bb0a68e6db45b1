// Process-wide values made on first use under a OnceFlag (once_flag.hpp). A
// failure to make one is a Python error returned to the caller; the next
// call tries again.
#pragma once

#include <optional>
#include <utility>

#include "python/bind/once_flag.hpp"
#include "python/bind/pyerr.hpp"

namespace ov::py {

// A process-wide value created once on first use.
template <class T>
class OnceCell {
 public:
  constexpr OnceCell() = default;
  bool is_set() const { return flag_.is_set(); }
  // Only after is_set().
  const T& value() const { return *value_; }

  // `init` returns PyResult<T>; its error, or the flag's own
  // (OnceFlag::call), is returned and nothing is stored.
  template <class Init>
  PyResult<T> get_or_init(Init&& init) {
    if (flag_.is_set()) return *value_;
    const bool made = flag_.call([&]() -> bool {
      auto r = init();
      if (!r) {
        std::move(r).error().restore();
        return false;
      }
      value_.emplace(std::move(*r));
      return true;
    });
    if (!made) return PyErr::fetch();
    return *value_;
  }

 private:
  OnceFlag flag_;
  std::optional<T> value_;
};

// The interned string of `text`, made once per process on first use; running
// out of memory while making it is a fault.
PyObject* interned(OnceCell<PyObject*>& cell, const char* text);

}  // namespace ov::py
