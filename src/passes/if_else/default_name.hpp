// The name an if-else pass gets when its creator gives none.
#pragma once

#include <string>

namespace ov::passes {

// "if-else-" and 10 characters drawn uniformly from A-Z, a-z and 0-9 with the
// thread's random generator: not reproducible, not checked for uniqueness.
std::string if_else_default_name();

}  // namespace ov::passes
