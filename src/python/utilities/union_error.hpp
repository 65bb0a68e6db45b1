// The failure of an argument that may take several forms, tried in a fixed
// order: one TypeError naming the kind and, per form, why it failed.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "python/bind/pyerr.hpp"

namespace ov::py {

// TypeError "failed to extract enum {kind} ('{A | B}')" followed, per form,
// by "\n- variant {A} ({A}): TypeError: failed to extract field {kind}::{A}.0,
// caused by {the form's failure}", a failure shown as "Type: message" continued
// with ", caused by " and each of its causes in turn. The failures are
// materialised. The first failure that passes through (PyErr::passes_through)
// is returned instead, as it was raised.
PyErr union_extraction_error(std::string_view kind,
                             std::initializer_list<std::pair<std::string_view, PyErr*>> variants);

}  // namespace ov::py
