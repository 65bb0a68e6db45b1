// The options that callers hand to the renderers: the solution-table options,
// or the plain form that every other text uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

namespace ov::text {

enum class MetadataPlacement : std::uint8_t { Before = 0, After = 1, Hide = 2 };
enum class TableLayout : std::uint8_t { Row = 0, Column = 1 };

struct TableOptions {
  std::uint64_t max_line_len = 80;
  std::uint64_t max_col_len = 5;
  std::uint64_t max_lines = 10;
  std::uint64_t max_var_name_len = 10;
  MetadataPlacement show_metadata = MetadataPlacement::After;
  TableLayout layout = TableLayout::Column;
};

// A caller-given cell width (max_col_len) above this is treated as this, so
// no cell is sized by a huge value. The line budget, the number of lines and
// the label cut are not widths: the sums of widths they bound are held in
// 64 bits and may pass this freely.
inline constexpr std::int64_t kMaxTableLimit = 65535;

inline std::int64_t clamp_limit(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(kMaxTableLimit) ? kMaxTableLimit
                                                        : static_cast<std::int64_t>(v);
}

// The line budget as the signed sums of widths are compared with it: beyond
// the largest of them, a budget is as good as unlimited.
inline std::int64_t line_budget(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
}

// At most `limit` of `n` things.
inline std::size_t at_most(std::size_t n, std::uint64_t limit) {
  return limit < n ? static_cast<std::size_t>(limit) : n;
}

struct PlainOpts {};
struct PySolOpts {
  TableOptions table;
};

using RenderOpts = std::variant<PlainOpts, PySolOpts>;

inline bool is_plain(const RenderOpts& o) { return std::holds_alternative<PlainOpts>(o); }

}  // namespace ov::text
