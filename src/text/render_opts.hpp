// The options that callers hand to the renderers: the solution-table options,
// or the plain form that every other text uses.
#pragma once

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

// Caller-given widths and counts above this are treated as this, so no
// arithmetic on them can wrap and no buffer is sized by a huge value.
inline constexpr std::int64_t kMaxTableLimit = 65535;

inline std::int64_t clamp_limit(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(kMaxTableLimit) ? kMaxTableLimit
                                                        : static_cast<std::int64_t>(v);
}

struct PlainOpts {};
struct PySolOpts {
  TableOptions table;
};

using RenderOpts = std::variant<PlainOpts, PySolOpts>;

inline bool is_plain(const RenderOpts& o) { return std::holds_alternative<PlainOpts>(o); }

}  // namespace ov::text
