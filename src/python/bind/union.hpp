// The failure of an argument that may take several forms, tried in a fixed
// order: one TypeError naming the kind and every form with the reason it was
// refused.
#pragma once

#include <initializer_list>
#include <string_view>

#include "python/bind/pyerr.hpp"

namespace ov::py {

// One refused form: its name and its converter's error.
struct VariantFailure {
  std::string_view name;
  PyErr error;
};

// TypeError "failed to extract enum {kind} ('{A | B}')" followed, per form in
// the order tried, by "\n- variant {n} ({n}): TypeError: failed to extract
// field {kind}::{n}.0, caused by {error}", where {error} is "Type: message"
// continued with ", caused by " and each `__cause__` in turn.
PyErr union_error(std::string_view kind, std::initializer_list<VariantFailure*> failures);

}  // namespace ov::py
