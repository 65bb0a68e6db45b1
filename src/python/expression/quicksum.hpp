// quicksum(iterable, start=None): the sum of the items, added one by one in
// place into a single expression (`start` itself when given, which is thereby
// changed).
#pragma once

#include "python/bind/bind.hpp"

namespace ov::py {

PyMethodDef* quicksum_function();

}  // namespace ov::py
