#include "hashing/content_hash.hpp"

#include "core/model.hpp"
#include "core/name_order.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

namespace ov::hashing {
namespace {

using core::Comparator;
using core::Vtype;

std::uint64_t comparator_code(Comparator c) {
  switch (c) {
    case Comparator::Le: return 0;
    case Comparator::Eq: return 1;
    case Comparator::Ge: return 2;
  }
  return 1;
}

std::uint64_t vtype_code(Vtype v) {
  switch (v) {
    case Vtype::InvertedBinary: return 0;
    case Vtype::Binary: return 1;
    case Vtype::Spin: return 2;
    case Vtype::Integer: return 3;
    case Vtype::Real: return 4;
  }
  return 0;
}

// A number of the content, with -0.0 read as 0.0: they compare equal, so models
// that compare equal hash alike, and the blob writers drop a zero's sign
// (a -0.0 offset is not written), so a decoded model hashes as its source.
void value_hash(double x, FxHasher& h) { h.write_f64(x == 0.0 ? 0.0 : x); }

void bound_hash(const core::Bound& b, FxHasher& h) {
  if (b.unbounded) {
    h.write_u64(0);
  } else {
    h.write_u64(1);
    value_hash(b.value, h);
  }
}

}  // namespace

void expression_hash(const core::Expression& e, FxHasher& h) {
  h.write_tag("expr");
  value_hash(e.offset, h);

  // The linear entries are stored ascending by index already.
  std::size_t linear_count = 0;
  for (const auto& t : e.linear.entries())
    if (!core::is_zero(t.bias)) ++linear_count;
  h.write_u64(linear_count);
  for (const auto& t : e.linear.entries()) {
    if (core::is_zero(t.bias)) continue;
    h.write_u64(t.idx);
    h.write_f64(t.bias);
  }

  // Rows and columns are stored ascending, so the order is already sorted.
  std::size_t quadratic_count = 0;
  if (e.quadratic) e.quadratic->for_each_nonzero([&](auto, auto, double) { ++quadratic_count; });
  h.write_u64(quadratic_count);
  if (e.quadratic) {
    e.quadratic->for_each_nonzero([&](std::uint32_t row, std::uint32_t column, double c) {
      h.write_u64(row);
      h.write_u64(column);
      h.write_f64(c);
    });
  }

  // The table's order depends on its history; sort by index list.
  std::vector<std::pair<std::span<const std::uint32_t>, double>> entries;
  if (e.higher_order) {
    entries.reserve(e.higher_order->size());
    for (const auto& [list, c] : *e.higher_order)
      if (!core::is_zero(c)) entries.emplace_back(list.span(), c);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(),
                                          b.first.end());
    });
  }
  h.write_u64(entries.size());
  for (const auto& [list, c] : entries) {
    h.write_u64(list.size());
    for (std::uint32_t idx : list) h.write_u64(idx);
    h.write_f64(c);
  }
}

std::uint64_t model_hash(const core::Model& model) {
  FxHasher h;
  h.write_u64(2);
  h.write_tag("model");
  h.write_name(model.name);
  h.write_u64(static_cast<std::uint64_t>(model.sense));
  expression_hash(model.objective, h);

  h.write_tag("constr");
  h.write_u64(model.constraints.size());
  // Byte-wise order: std::string compares as unsigned bytes, a prefix first.
  struct Keyed {
    std::uint64_t head;
    const std::pair<std::string, core::Constraint>* entry;
  };
  std::vector<Keyed> sorted;
  sorted.reserve(model.constraints.size());
  for (const auto& entry : model.constraints.data.values_container()) {
    sorted.push_back({core::name_head(entry.first), &entry});
  }
  core::sort_by_name(sorted, [](const Keyed& k) -> std::string_view { return k.entry->first; });
  for (const auto& [head, entry] : sorted) {
    const core::Constraint& c = entry->second;
    h.write_name(entry->first);
    expression_hash(c.lhs, h);
    value_hash(c.rhs, h);
    h.write_u64(comparator_code(c.comparator));
  }

  // One read of the environment: the list and every variable's facts come
  // from the same state.
  model.environment_id.read([&](const core::Environment& env) {
    std::vector<const std::pair<std::uint32_t, core::Variable>*> vars;
    vars.reserve(env.variables().size());
    for (const auto& entry : env.variables().values_container()) vars.push_back(&entry);
    // Stored in index order unless built from decoded tables: one pass
    // settles it most of the time.
    auto by_index = [](const auto* a, const auto* b) { return a->first < b->first; };
    if (!std::is_sorted(vars.begin(), vars.end(), by_index)) std::sort(vars.begin(), vars.end(), by_index);
    h.write_tag("env");
    h.write_u64(vars.size());
    for (const auto* entry : vars) {
      const core::Variable& v = entry->second;
      h.write_u64(entry->first);
      h.write_name(v.name);
      h.write_u64(vtype_code(v.vtype));
      if (v.vtype == Vtype::Integer || v.vtype == Vtype::Real) {
        bound_hash(v.bounds.lower, h);
        bound_hash(v.bounds.upper, h);
      }
    }
  });
  return h.finish();
}

}  // namespace ov::hashing
