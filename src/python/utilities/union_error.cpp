#include "python/utilities/union_error.hpp"

#include <string>

namespace ov::py {

PyErr union_extraction_error(std::string_view kind,
                             std::initializer_list<std::pair<std::string_view, PyErr*>> variants) {
  std::string message = "failed to extract enum ";
  message += kind;
  message += " ('";
  bool first = true;
  for (const auto& [name, err] : variants) {
    if (!first) message += " | ";
    first = false;
    message += name;
  }
  message += "')";
  for (const auto& [name, err] : variants) {
    message += "\n- variant ";
    message += name;
    message += " (";
    message += name;
    message += "): TypeError: failed to extract field ";
    message += kind;
    message += "::";
    message += name;
    message += ".0, caused by ";
    message += describe(err->materialize());
  }
  return type_error(std::move(message));
}

}  // namespace ov::py
