// The texts of a solution: `print` with the caller's table options, `str`
// with the fixed ones, and `repr`. All six options are converted (each
// failure noting its argument) before any range is checked.
#include <string>
#include <string_view>

#include "python/expression/expression_ops.hpp"
#include "python/solution/py_solution.hpp"
#include "text/solution_summary.hpp"
#include "text/solution_table/solution_table.hpp"

namespace ov::py {
namespace {

using M = Members<PySolution>;

// Wrapper types let each option have its own `FromPy` conversion with its own error text.
struct LayoutArg {
  text::TableLayout value;
};
struct PlacementArg {
  text::MetadataPlacement value;
};
struct CountArg {
  std::uint64_t value;
};

}  // namespace

// Only the exact strings "row" and "column" are accepted; anything else raises a ValueError naming
// the given text.
template <>
struct FromPy<LayoutArg> {
  static PyResult<LayoutArg> convert(PyObject* obj) {
    OV_ASSIGN(auto s, FromPy<std::string_view>::convert(obj));
    if (s == "row") return LayoutArg{text::TableLayout::Row};
    if (s == "column") return LayoutArg{text::TableLayout::Column};
    return value_error("Invalid spec '" + std::string(s) + "'. Expected one of 'row', 'column'.");
  }
};

template <>
struct FromPy<PlacementArg> {
  // Accepts "before", "after" or "hide" exactly.
  static PyResult<PlacementArg> convert(PyObject* obj) {
    OV_ASSIGN(auto s, FromPy<std::string_view>::convert(obj));
    if (s == "before") return PlacementArg{text::MetadataPlacement::Before};
    if (s == "after") return PlacementArg{text::MetadataPlacement::After};
    if (s == "hide") return PlacementArg{text::MetadataPlacement::Hide};
    return value_error("Invalid spec '" + std::string(s) + "'. Expected one of 'before', 'after', 'hide'.");
  }
};

template <>
struct FromPy<CountArg> {
  // Reads a signed 64-bit integer, then rejects negatives. A negative value therefore fails during
  // conversion, before `print` checks any minimum.
  static PyResult<CountArg> convert(PyObject* obj) {
    OV_ASSIGN(auto n, FromPy<std::int64_t>::convert(obj));
    OV_ASSIGN(auto count, check_non_negative(n));
    return CountArg{count};
  }
};

namespace {

// Renders under the solution's read lock, with the options wrapped in `PySolOpts`.
std::string table(const SharedSolution& self, const text::TableOptions& options) {
  return self.read([&](const core::Solution& s) { return text::render_solution_table(s, text::PySolOpts{options}); });
}

// Minimums are checked in argument order, and the first failure is reported. Example:
// max_line_len=4 raises "...actual value: 4".
PyResult<std::string> print(const SharedSolution& self, LayoutArg layout, CountArg max_line_len, CountArg max_col_len,
                            CountArg max_lines, CountArg max_var_name_len, PlacementArg show_metadata) {
  // Builds a ValueError from the message followed by the rejected value.
  auto below = [](std::string_view message, std::uint64_t value) {
    return value_error(std::string(message) + std::to_string(value));
  };
  // The backquotes of the first message stand where they always have.
  if (max_line_len.value < 5) return below("`max_line_len needs` to be at least 5; actual value: ", max_line_len.value);
  if (max_col_len.value < 1) return below("`max_col_len` needs to be at least 1; actual value: ", max_col_len.value);
  if (max_lines.value < 1) return below("`max_lines` needs to be at least 1; actual value: ", max_lines.value);
  if (max_var_name_len.value < 1) {
    return below("`max_var_name_len` needs to be at least 1; actual value: ", max_var_name_len.value);
  }
  // Layout and metadata placement need no range check; their conversion already restricted them.
  return table(self, text::TableOptions{.max_line_len = max_line_len.value,
                                        .max_col_len = max_col_len.value,
                                        .max_lines = max_lines.value,
                                        .max_var_name_len = max_var_name_len.value,
                                        .show_metadata = show_metadata.value,
                                        .layout = layout.value});
}

// `str()` renders with default `TableOptions`, whatever `print` was last given.
std::string text_of(const SharedSolution& self) { return table(self, text::TableOptions{}); }

// `repr()` renders the summary under the solution's read lock.
std::string repr_of(const SharedSolution& self) {
  return self.read([](const core::Solution& s) { return text::render_solution_repr(s); });
}

// Registers `print`, `str` and `repr` on PySolution.
const Items<PySolution> kPrintingItems{
    M::method<"print(layout, max_line_len, max_col_len, max_lines, max_var_name_len, show_metadata)", &print>(),
    M::unary<Py_tp_str, &text_of>(),
    M::unary<Py_tp_repr, &repr_of>(),
};

}  // namespace
}  // namespace ov::py
