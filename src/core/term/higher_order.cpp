/*
 * Keys every higher-order coefficient by its sorted index list, so one product has one key
 * whatever its factor order: writes sort before inserting, and reads sort a copy only when the
 * given list is unsorted.
 */
#include "core/term/higher_order.hpp"

#include <algorithm>

namespace ov::core {

HigherOrder HigherOrder::with_capacity(std::size_t n) {
  HigherOrder h;
  h.table_.reserve(n);
  return h;
}

double HigherOrder::get(std::span<const std::uint32_t> list) const {
  // A sorted list is looked up as given; the transparent hash and equality accept the span without
  // building an IndexList.
  if (std::ranges::is_sorted(list)) {
    const double* c = table_.find_ptr(list);
    return c ? *c : 0.0;
  }
  IndexList sorted(list);
  sorted.sort();
  const double* c = table_.find_ptr(sorted.span());
  return c ? *c : 0.0;
}

double& HigherOrder::entry(std::span<const std::uint32_t> list) { return entry(IndexList(list)); }

double& HigherOrder::entry(IndexList list) {
  list.sort();
  return table_.try_emplace(std::move(list), 0.0).first.value();
}

void HigherOrder::scale(double x) {
  if (is_zero(x)) {
    table_ = Table();
    return;
  }
  for (auto it = table_.begin(); it != table_.end(); ++it) {
    // Stored zeros are skipped so that an infinite or NaN x never turns them into NaN.
    if (!is_zero(it->second)) it.value() *= x;
  }
}

bool HigherOrder::eq(const HigherOrder& other) const {
  auto covered = [](const HigherOrder& a, const HigherOrder& b) {
    return std::ranges::all_of(a.table_,
                               [&](const auto& e) { return e.second == b.get(e.first.span()); });
  };
  // One direction alone would miss entries that exist only in the other table.
  return covered(*this, other) && covered(other, *this);
}

bool HigherOrder::has_nonzero() const {
  return std::ranges::any_of(table_, [](const auto& e) { return !is_zero(e.second); });
}

}  // namespace ov::core
