/*
 * Turns the bytes of a `SerExpression` message into an Expression in two steps. parse_expression
 * reads the fields of either version into one ExpressionFields record, and skips unknown fields,
 * as well as fields 14 and 19 in version 0. rebuild_expression then runs check_indices under one
 * read lock of the environment, which checks every index the rebuild would store and every row or
 * term length before anything is built. The rebuild loops follow the same walk as the checker, so
 * they need no bounds checks of their own. In both walks, paired lists of unequal length are cut
 * to the shorter one.
 */
#include "serializer/expression_reader.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace ov::ser::detail {
namespace {

using core::Environment;
using core::Expression;
using core::HigherOrder;
using wire::Reader;
using wire::WireType;

CoreError decoding(std::string text) { return CoreError(ErrorKind::Decoding, std::move(text)); }

// Checks indices against the environment, remembering the last one found so
// that runs of one index cost one lookup.
class IndexCheck {
 public:
  // Every index lies below next_idx, so an environment holding next_idx
  // variables holds every index below it and needs no lookups.
  explicit IndexCheck(const Environment& env)
      : env_(env), dense_(env.num_variables() == env.next_idx()) {}
  // On false, bad_ keeps the refused index for error(), so error() is meaningful only after a
  // failed ok().
  bool ok(std::uint32_t idx) {
    if (dense_) {
      if (idx < env_.next_idx()) return true;
      bad_ = idx;
      return false;
    }
    // Only found indices are cached, and the first failure ends the whole check. An index repeated
    // within a run is looked up once: a higher-order term [4, 4, 9] costs two lookups.
    if (has_last_ && idx == last_) return true;
    if (!env_.find(idx)) {
      bad_ = idx;
      return false;
    }
    last_ = idx;
    has_last_ = true;
    return true;
  }
  CoreError error() const {
    return decoding("variable index " + std::to_string(bad_) +
                    " names no variable of the environment");
  }

 private:
  const Environment& env_;
  bool dense_;
  std::uint32_t last_ = 0;
  bool has_last_ = false;
  std::uint32_t bad_ = 0;
};

// The dense layout: position i of `active` and the values stands for index i.
std::size_t dense_count(const ExpressionFields& f) {
  // Extra entries in the longer list are ignored. For example, 5 flags and 3 values give positions
  // 0 to 2.
  const std::size_t n = std::min(f.active.size(), f.linear.size());
  // Positions name 32-bit indices; no message this large is real.
  return std::min<std::size_t>(n, std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1);
}

// Version 0 never parses field 19, so is_new stays false there. The version test keeps version 0
// on the dense layout in any case.
bool sparse_layout(const ExpressionFields& f, int version) { return version == 1 && f.is_new; }

// Validates every index the rebuild will store, before anything is built.
Status check_indices(const ExpressionFields& f, int version, const Environment& env) {
  IndexCheck check(env);
  if (sparse_layout(f, version)) {
    // Indices paired with a zero value are not looked up.
    const std::size_t n = std::min(f.linear.size(), f.linear_indices.size());
    for (std::size_t k = 0; k < n; ++k)
      if (!core::is_zero(f.linear[k]) && !check.ok(f.linear_indices[k])) return check.error();
  } else {
    const std::size_t n = dense_count(f);
    for (std::size_t i = 0; i < n; ++i)
      if (f.active[i] && !core::is_zero(f.linear[i]) && !check.ok(static_cast<std::uint32_t>(i)))
        return check.error();
  }
  if (f.quad_size != 0) {
    const std::size_t rows =
        std::min(f.quad_neighborhoods_len.size(), f.quad_neighborhood_indices.size());
    const std::size_t entries =
        std::min(f.quad_neighborhoods.size(), f.quad_neighborhoods_values.size());
    std::size_t p = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t len = f.quad_neighborhoods_len[r];
      // The test is written as a subtraction so that p + len cannot wrap. p never passes entries,
      // because each length is checked before p advances by it. For example, with entries 3 and p
      // 2, a row of length 2 is refused and a row of length 1 passes.
      if (len > entries - p) {
        return decoding("quadratic row " + std::to_string(r) + " runs past the end of its entries");
      }
      // The row's own index is looked up once, at its first non-zero entry. A row whose values are
      // all zero checks neither its own index nor its neighbours, and the rebuild stores nothing
      // for such a row.
      bool row_checked = false;
      for (const std::size_t end = p + len; p < end; ++p) {
        if (core::is_zero(f.quad_neighborhoods_values[p])) continue;
        if (!row_checked && !check.ok(f.quad_neighborhood_indices[r])) return check.error();
        row_checked = true;
        if (!check.ok(f.quad_neighborhoods[p])) return check.error();
      }
    }
  }
  if (f.ho_size != 0) {
    const std::size_t terms = std::min(f.ho_values.size(), f.ho_lens.size());
    std::size_t q = 0;
    for (std::size_t t = 0; t < terms; ++t) {
      const std::size_t len = f.ho_lens[t];
      // Same bound as for quadratic rows, measured against all of ho_indices. Unlike linear and
      // quadratic entries, every index of every term is checked, whatever its value.
      if (len > f.ho_indices.size() - q) {
        return decoding("higher-order term " + std::to_string(t) +
                        " runs past the end of its indices");
      }
      for (const std::size_t end = q + len; q < end; ++q)
        if (!check.ok(f.ho_indices[q])) return check.error();
    }
  }
  return {};
}

}  // namespace

Result<ExpressionFields> parse_expression(wire::ByteView bytes, int version) {
  ExpressionFields f;
  Reader r(bytes);
  // When a read fails, the reader's error is tagged with the message and field name. For field 4,
  // the version changes only that name.
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerExpression", field); };
  const bool v1 = version == 1;
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case 1: return in(r.read_uint32(wt, f.num_variables), "num_variables");
      case 2: return in(r.read_repeated_bool(wt, f.active), "active");
      case 3: return in(r.read_double(wt, f.offset), "offset");
      case 4: return in(r.read_repeated_double(wt, f.linear), v1 ? "linear_values" : "linear");
      case 5: return in(r.read_uint32(wt, f.quad_size), "quad_size");
      case 6:
        return in(r.read_repeated_uint32(wt, f.quad_neighborhood_indices),
                  "quad_neighborhood_indices");
      case 7: return in(r.read_repeated_uint32(wt, f.quad_neighborhoods), "quad_neighborhoods");
      case 8:
        return in(r.read_repeated_double(wt, f.quad_neighborhoods_values),
                  "quad_neighborhoods_values");
      case 9:
        return in(r.read_repeated_uint32(wt, f.quad_neighborhoods_len), "quad_neighborhoods_len");
      case 10: return in(r.read_uint32(wt, f.ho_size), "ho_size");
      case 11: return in(r.read_repeated_double(wt, f.ho_values), "ho_values");
      case 12: return in(r.read_repeated_uint32(wt, f.ho_indices), "ho_indices");
      case 13: return in(r.read_repeated_uint32(wt, f.ho_lens), "ho_lens");
      // In version 0 these fields break out of the switch and are skipped like any unknown field.
      case 14:
        if (v1) return in(r.read_repeated_uint32(wt, f.linear_indices), "linear_indices");
        break;
      case 19:
        if (v1) return in(r.read_bool(wt, f.is_new), "is_new");
        break;
      default: break;
    }
    return r.skip_field(field, wt);
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return f;
}

Result<Expression> rebuild_expression(const ExpressionFields& f, int version,
                                      core::SharedEnvironment env) {
  // Every check runs before anything is built, so a refused message yields only the error. env is
  // moved into the expression only after the read returns.
  OV_TRY(env.read([&](const Environment& e) { return check_indices(f, version, e); }));
  Expression e(std::move(env), f.offset);

  if (sparse_layout(f, version)) {
    const std::size_t n = std::min(f.linear.size(), f.linear_indices.size());
    e.linear.reserve(n);
    // Every pair is added, zero values included.
    for (std::size_t k = 0; k < n; ++k) e.linear.add(f.linear_indices[k], f.linear[k]);
  } else {
    const std::size_t n = dense_count(f);
    for (std::size_t i = 0; i < n; ++i)
      if (f.active[i]) e.linear.add(static_cast<std::uint32_t>(i), f.linear[i]);
  }

  if (f.quad_size != 0) {
    core::Quadratic& q = e.quadratic.emplace();
    const std::size_t rows =
        std::min(f.quad_neighborhoods_len.size(), f.quad_neighborhood_indices.size());
    q.reserve_rows(rows);
    std::size_t p = 0;  // lengths were checked with the indices
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint32_t a = f.quad_neighborhood_indices[r];
      // p carries on from the previous row, and each row takes the next len entries of the flat
      // lists. For example, row indices [2, 5], lengths [2, 1], neighbours [3, 4, 7] and values
      // [1, 0, 2] give (2, 3) += 1 and (5, 7) += 2, with the zero skipped. Repeated pairs add up
      // through +=.
      for (const std::size_t end = p + f.quad_neighborhoods_len[r]; p < end; ++p) {
        const double v = f.quad_neighborhoods_values[p];
        if (!core::is_zero(v)) q.entry(a, f.quad_neighborhoods[p]) += v;
      }
    }
  }

  if (f.ho_size != 0) {
    const std::size_t terms = std::min(f.ho_values.size(), f.ho_lens.size());
    // The capacity is capped by the terms actually present, so a large ho_size alone reserves no
    // more than the message carries.
    HigherOrder& h =
        e.higher_order.emplace(HigherOrder::with_capacity(std::min<std::size_t>(f.ho_size, terms)));
    std::size_t q = 0;
    for (std::size_t t = 0; t < terms; ++t) {
      // Each term takes the next ho_lens[t] indices. For example, lengths [3, 3] take positions
      // [0, 3) and then [3, 6). Terms with the same index list add up.
      const std::span<const std::uint32_t> list(f.ho_indices.data() + q, f.ho_lens[t]);
      h.entry(list) += f.ho_values[t];
      q += f.ho_lens[t];
    }
  }
  return e;
}

}  // namespace ov::ser::detail
