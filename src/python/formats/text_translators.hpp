// PyLpTranslator and PyMpsTranslator: static `to_ov(file)` and
// `from_ov(model, filepath=None)` over the LP and MPS readers and writers.
//
// Promises:
//  - `to_ov` returns a new model in an environment of its own, with a new,
//    empty metadata map; a reader's error ends the call.
//  - `from_ov` writes a copy of its argument (the caller's model is only
//    read); when the writer refuses the model no file is touched.
#pragma once

#include "python/formats/front_end.hpp"

namespace ov::py {

struct PyLpTranslator : Class<PyLpTranslator, Stateless> {
  static constexpr ClassInfo info{.name = "PyLpTranslator", .registered = true};
};

struct PyMpsTranslator : Class<PyMpsTranslator, Stateless> {
  static constexpr ClassInfo info{.name = "PyMpsTranslator", .registered = true};
};

}  // namespace ov::py
