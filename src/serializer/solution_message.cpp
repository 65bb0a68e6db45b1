#include "serializer/solution_message.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "serializer/envelope.hpp"
#include "serializer/serializer.hpp"
#include "serializer/timing_message.hpp"

namespace ov::ser {
namespace {

using core::ColumnKind;
using core::FlagMap;
using core::Solution;
using detail::bit_at;
using detail::checked_mul;
using detail::ColumnPlan;
using detail::ColumnSlot;

// `SerSolution`, version 1.
struct SolutionField {
  enum : std::uint32_t {
    num_samples = 1,
    variable_names = 2,
    sense = 3,
    timing = 4,
    sample_types = 5,
    bins = 6,
    n_bins = 7,
    spins = 8,
    n_spins = 9,
    ints = 10,
    reals = 11,
    counts = 12,
    obj_values = 13,
    raw_energies = 14,
    constraints = 17,
    n_constraints = 18,
    variable_bounds = 19,
    n_variable_bounds = 20,
    constraint_names = 21,
    variable_bound_names = 22,
  };
};
using wire::Bytes;
using wire::ByteView;
using wire::Reader;
using wire::WireType;

// Float-to-integer casts that saturate, NaN giving 0.
std::int64_t saturate_i64(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}
// Read from the float's bits, without branches (the bits of sample values are
// as good as random): a value truncates to 1 exactly when it lies in [1, 2),
// the positive floats of exponent 0x3FF; to -1 exactly when it lies in
// (-2, -1], their negatives. NaN and the infinities have exponent 0x7FF.
unsigned binary_bit(double x) {
  // The value clamped to [0, 255] and truncated equals 1.
  return static_cast<unsigned>((std::bit_cast<std::uint64_t>(x) >> 52) == 0x3FF);
}
unsigned spin_bit(double x) {
  // The value clamped to [-128, 127] and truncated equals -1.
  return static_cast<unsigned>((std::bit_cast<std::uint64_t>(x) >> 52) == 0xBFF);
}

std::size_t bytes_for_bits(std::uint64_t bits) {
  return static_cast<std::size_t>(bits / 8 + (bits % 8 != 0));
}

void set_bit(Bytes& stream, std::uint64_t k) {
  stream[static_cast<std::size_t>(k >> 3)] |= static_cast<std::uint8_t>(1u << (k & 7));
}

// ORs bit(values[i]) into bit first + i of a zeroed LSB-first stream: bit by
// bit up to a byte boundary, then a byte at a time, the flags of 64 values
// first laid out one per byte (a loop compilers vectorise) and each 8 of
// them gathered into one byte by a multiplication.
template <typename Bit>
void pack_bits(Bytes& stream, std::uint64_t first, std::span<const double> values, Bit bit) {
  std::size_t i = 0;
  const std::size_t n = values.size();
  for (; i < n && ((first + i) & 7) != 0; ++i)
    if (bit(values[i])) set_bit(stream, first + i);
  std::uint8_t* out = stream.data() + static_cast<std::size_t>((first + i) >> 3);
  if constexpr (std::endian::native == std::endian::little) {
    std::uint8_t flags[64];
    for (; n - i >= 64; i += 64) {
      for (std::size_t j = 0; j < 64; ++j) flags[j] = static_cast<std::uint8_t>(bit(values[i + j]));
      for (std::size_t k = 0; k < 64; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, flags + k, 8);
        // Byte j of the word (0 or 1) lands on bit 56 + j; no partial sums carry.
        *out++ = static_cast<std::uint8_t>((word * 0x0102040810204080ull) >> 56);
      }
    }
  }
  for (; n - i >= 8; i += 8) {
    unsigned byte = 0;
    for (unsigned j = 0; j < 8; ++j) byte |= bit(values[i + j]) << j;
    *out++ = static_cast<std::uint8_t>(byte);
  }
  for (; i < n; ++i)
    if (bit(values[i])) set_bit(stream, first + i);
}

// Bits first .. first + out.size() - 1 of an LSB-first stream as floats:
// zero + step for a set bit, zero for a clear one (exact for 0/1 and 1/-1).
void unpack_bits(ByteView bits, std::uint64_t first, std::span<double> out, double zero,
                 double step) {
  std::size_t i = 0;
  const std::size_t n = out.size();
  auto one = [&](std::size_t k) { out[k] = zero + step * (bit_at(bits, first + k) ? 1.0 : 0.0); };
  for (; i < n && ((first + i) & 7) != 0; ++i) one(i);
  const std::uint8_t* in = bits.data() + static_cast<std::size_t>((first + i) >> 3);
  for (; n - i >= 8; i += 8) {
    const unsigned byte = *in++;
    for (unsigned j = 0; j < 8; ++j)
      out[i + j] = zero + step * static_cast<double>((byte >> j) & 1u);
  }
  for (; i < n; ++i) one(i);
}

// The bit matrix of a flag map: one row per sample, one column per entry,
// missing flags set.
Result<Bytes> flag_matrix(const FlagMap& map, std::uint64_t num_samples, const char* what,
                          std::vector<std::string_view>& names) {
  const std::uint64_t n = map.size();
  const auto bits = checked_mul(num_samples, n);
  if (!bits)
    return CoreError(ErrorKind::SampleIncorrectLength,
                     std::string(what) + " flags too many to encode");
  Bytes matrix(bytes_for_bits(*bits), 0);
  names.reserve(map.size());
  std::vector<const std::uint8_t*> lists;
  lists.reserve(map.size());
  for (const auto& [name, flags] : map) {
    names.push_back(name);
    lists.push_back(flags.data());  // every list holds num_samples flags (checked by the caller)
  }
  // Row by row, so that the matrix is written in order, a byte at a time.
  std::uint8_t* out = matrix.data();
  unsigned byte = 0, filled = 0;
  for (std::uint64_t s = 0; s < num_samples; ++s) {
    const std::size_t row = static_cast<std::size_t>(s);
    for (const std::uint8_t* flags : lists) {
      byte |= static_cast<unsigned>(flags[row] != 0) << filled;
      if (++filled == 8) {
        *out++ = static_cast<std::uint8_t>(byte);
        byte = 0;
        filled = 0;
      }
    }
  }
  if (filled != 0) *out = static_cast<std::uint8_t>(byte);
  return matrix;
}

CoreError short_column(std::string_view name) {
  return CoreError(ErrorKind::Decoding,
                   "column '" + std::string(name) + "' has fewer values than samples");
}

// The number of whole rows of n flags a bit matrix holds for num_samples
// samples.
std::uint64_t matrix_rows(ByteView bits, std::uint64_t num_samples, std::uint64_t n) {
  if (n == 0) return 0;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t available = checked_mul(bits.size(), 8).value_or(max);
  return std::min(checked_mul(num_samples, n).value_or(max), available) / n;
}

// The flag lists read_matrix would fill, checked against the solution's
// number of samples before any is made: a name met k times gets k flags per
// row.
Status check_matrix(ByteView bits, std::uint64_t num_samples, std::uint64_t n,
                    const std::vector<std::string_view>& names, bool generate,
                    std::uint64_t samples, const char* what) {
  const std::uint64_t rows = matrix_rows(bits, num_samples, n);
  if (rows == 0) return {};
  // Generated names are all different: every list gets `rows` flags.
  if (generate) {
    if (rows == samples) return {};
    return detail::length_disagreement(std::string(what) + " 'c0'", rows, samples);
  }
  util::IndexMap<std::string_view, std::uint64_t, util::KeyedHash<std::string>, util::StringEq>
      times;
  const std::size_t named = static_cast<std::size_t>(std::min<std::uint64_t>(n, names.size()));
  for (std::size_t j = 0; j < named; ++j) ++times[names[j]];
  for (const auto& [name, k] : times) {
    if (k * rows != samples) {
      return detail::length_disagreement(std::string(what) + " '" + std::string(name) + "'",
                                         k * rows, samples);
    }
  }
  return {};
}

// Bit k of byte i of a word moved to bit i of byte k: the 8 x 8 bit matrix
// of 8 rows of 8 flags turned into 8 columns of 8 rows.
std::uint64_t transpose8(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// The little-endian word of the bytes 0/1 of each bit of a byte.
constexpr auto kSpreadBits = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned k = 0; k < 8; ++k)
      if ((b >> k) & 1u) table[b] |= std::uint64_t{1} << (8 * k);
  return table;
}();

// Rows of n bits of an LSB-first matrix into one flag list per column: entry
// j of a row goes to out[slot[j]][row] (the lists distinct, each `rows`
// long). Eight rows by eight columns at a time: their 64 bits are gathered
// into a word, transposed, and spread to eight bytes per list.
void transpose_flags(ByteView bits, std::uint64_t rows, std::uint64_t n, std::uint64_t named,
                     const std::vector<std::size_t>& slot,
                     const std::vector<std::uint8_t*>& out) {
  auto list = [&](std::uint64_t j) { return out[slot[static_cast<std::size_t>(j)]]; };
  // The 8 bits from bit p on; they lie inside the matrix.
  auto byte_at_bit = [&](std::uint64_t p) -> std::uint64_t {
    const auto b = static_cast<std::size_t>(p >> 3);
    const unsigned shift = static_cast<unsigned>(p & 7);
    unsigned v = bits[b];
    if (shift != 0 && b + 1 < bits.size()) v |= static_cast<unsigned>(bits[b + 1]) << 8;
    return (v >> shift) & 0xFFu;
  };
  std::uint64_t r = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; rows - r >= 8; r += 8) {
      std::uint64_t j = 0;
      for (; named - j >= 8; j += 8) {
        std::uint64_t word = 0;
        for (unsigned i = 0; i < 8; ++i) word |= byte_at_bit((r + i) * n + j) << (8 * i);
        word = transpose8(word);
        for (unsigned k = 0; k < 8; ++k)
          std::memcpy(list(j + k) + r, &kSpreadBits[(word >> (8 * k)) & 0xFFu], 8);
      }
      for (; j < named; ++j)
        for (std::uint64_t i = r; i < r + 8; ++i)
          list(j)[i] = static_cast<std::uint8_t>(bit_at(bits, i * n + j));
    }
  }
  for (; r < rows; ++r)
    for (std::uint64_t j = 0; j < named; ++j)
      list(j)[r] = static_cast<std::uint8_t>(bit_at(bits, r * n + j));
}

// Rows of n flags taken from a bit matrix into `map` under `names` (the
// generated "c0", "c1", ... when `generate` is set).
void read_matrix(FlagMap& map, ByteView bits, std::uint64_t num_samples, std::uint64_t n,
                 const std::vector<std::string_view>& names, bool generate) {
  const std::uint64_t rows = matrix_rows(bits, num_samples, n);
  if (rows == 0) return;
  // n <= rows * n <= 8 * bytes here, so generating names is bounded by the input.
  const std::uint64_t named = generate ? n : std::min<std::uint64_t>(n, names.size());
  std::vector<std::size_t> slot(static_cast<std::size_t>(named));
  for (std::uint64_t j = 0; j < named; ++j) {
    std::string name;
    if (generate) {
      name = "c";
      name += std::to_string(j);
    } else {
      name = names[static_cast<std::size_t>(j)];
    }
    auto pos = map.index_of(name);
    if (pos < 0) {
      pos = static_cast<std::ptrdiff_t>(map.size());
      map.emplace(std::move(name), core::FlagList{});
    }
    slot[static_cast<std::size_t>(j)] = static_cast<std::size_t>(pos);
  }
  // Each list grows once by the flags it takes (a name met k times takes k
  // per row, bounded by the matrix's bits) and is then filled through a
  // cursor, in the order appending row by row would give.
  std::vector<std::uint64_t> taken(map.size(), 0);
  bool each_once = true;
  for (std::size_t pos : slot) {
    each_once = each_once && taken[pos] == 0;
    taken[pos] += rows;
  }
  std::vector<std::uint8_t*> cursor(map.size(), nullptr);
  for (std::size_t pos = 0; pos < map.size(); ++pos) {
    if (taken[pos] == 0) continue;
    core::FlagList& list = map.value_at_position(pos);
    const std::size_t old = list.size();
    list.resize(old + static_cast<std::size_t>(taken[pos]));
    cursor[pos] = list.data() + old;
  }
  if (!each_once) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::uint64_t row = r * n;
      for (std::uint64_t j = 0; j < named; ++j)
        *cursor[slot[static_cast<std::size_t>(j)]]++ =
            static_cast<std::uint8_t>(bit_at(bits, row + j));
    }
    return;
  }
  transpose_flags(bits, rows, n, named, slot, cursor);
}

// The values of a planned column of a version-1 message.
std::vector<double> column_values(const SolutionMessageV1& m, const ColumnSlot& c) {
  std::vector<double> values(static_cast<std::size_t>(c.length));
  const auto first = static_cast<std::size_t>(c.first);
  switch (c.kind) {
    case ColumnKind::Binary: unpack_bits(m.bins, c.first, values, 0.0, 1.0); break;
    case ColumnKind::Spin: unpack_bits(m.spins, c.first, values, 1.0, -2.0); break;
    case ColumnKind::Integer:
      for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = static_cast<double>(m.ints[first + k]);
      break;
    case ColumnKind::Real:
      std::copy_n(m.reals.begin() + static_cast<std::ptrdiff_t>(first), values.size(),
                  values.begin());
      break;
  }
  return values;
}

// What the writer has ready before it writes: the streams and matrices made
// from the solution, which the message then takes as they are.
struct SolutionParts {
  explicit SolutionParts(const Solution& s) : solution(s) {}
  const Solution& solution;
  std::uint64_t num_samples = 0;
  std::string_view sense;
  std::optional<Bytes> timing;  // the version-1 timing message
  Bytes sample_types;
  Bytes bins, spins;
  std::uint64_t n_bins = 0, n_spins = 0, n_ints = 0, n_reals = 0;
  Bytes constraints, bounds;
  std::vector<std::string_view> constraint_names, bound_names;
};

template <typename Sink>
void emit_solution(Sink& out, const SolutionParts& p) {
  const Solution& s = p.solution;
  if (p.num_samples != 0) out.varint_field(SolutionField::num_samples, p.num_samples);
  for (const auto& [name, column] : s.samples)
    out.string_field(SolutionField::variable_names, name);
  if (!p.sense.empty()) out.string_field(SolutionField::sense, p.sense);
  if (p.timing) nested_field(out, SolutionField::timing, *p.timing);
  if (!p.sample_types.empty()) out.bytes_field(SolutionField::sample_types, p.sample_types);
  if (!p.bins.empty()) out.bytes_field(SolutionField::bins, p.bins);
  if (p.n_bins != 0) out.varint_field(SolutionField::n_bins, p.n_bins);
  if (!p.spins.empty()) out.bytes_field(SolutionField::spins, p.spins);
  if (p.n_spins != 0) out.varint_field(SolutionField::n_spins, p.n_spins);
  if (p.n_ints != 0) {
    out.delimited(SolutionField::ints, [&](auto& o) {
      for (const auto& [name, column] : s.samples)
        if (column.kind == ColumnKind::Integer)
          for (double v : column.values) o.varint(static_cast<std::uint64_t>(saturate_i64(v)));
    });
  }
  if (p.n_reals != 0) {
    out.delimited(SolutionField::reals, [&](auto& o) {
      for (const auto& [name, column] : s.samples)
        if (column.kind == ColumnKind::Real) o.doubles(column.values);
    });
  }
  out.packed_varints(SolutionField::counts, std::span<const std::uint64_t>(s.counts),
                     [](std::uint64_t c) { return c; });
  if (s.obj_values) out.packed_f64(SolutionField::obj_values, *s.obj_values);
  if (s.raw_energies) out.packed_f64(SolutionField::raw_energies, *s.raw_energies);
  if (!p.constraints.empty()) out.bytes_field(SolutionField::constraints, p.constraints);
  if (!s.constraints.empty()) out.varint_field(SolutionField::n_constraints, s.constraints.size());
  if (!p.bounds.empty()) out.bytes_field(SolutionField::variable_bounds, p.bounds);
  if (!s.variable_bounds.empty())
    out.varint_field(SolutionField::n_variable_bounds, s.variable_bounds.size());
  out.strings(SolutionField::constraint_names, p.constraint_names);
  out.strings(SolutionField::variable_bound_names, p.bound_names);
}

Result<core::Timing> read_nested_timing(ByteView field) {
  const PayloadView p = open_nested(field);
  if (p.tag == PayloadTag::V1) return decode_timing_v1(p.data);
  return decode_timing_v0(p.data);
}

}  // namespace

Result<Bytes> write_solution_message_v1(const Solution& s) {
  // What the reader would refuse is never written.
  OV_TRY(s.check_lengths());
  SolutionParts p(s);
  p.num_samples = s.num_samples();
  p.sense = core::sense_text(s.sense);
  if (s.timing) {
    OV_ASSIGN(Bytes t, encode_timing_v1(*s.timing));
    p.timing = std::move(t);
  }

  // Column kinds and counts first, to size the streams once.
  p.sample_types.reserve(s.samples.size());
  for (const auto& [name, column] : s.samples) {
    p.sample_types.push_back(static_cast<std::uint8_t>(column.kind));
    switch (column.kind) {
      case ColumnKind::Binary: ++p.n_bins; break;
      case ColumnKind::Spin: ++p.n_spins; break;
      case ColumnKind::Integer: p.n_ints += column.size(); break;
      case ColumnKind::Real: p.n_reals += column.size(); break;
    }
  }
  // Every column holds num_samples values (Solution's invariant), so these
  // products are bounded by memory already in use.
  p.bins.assign(bytes_for_bits(p.n_bins * p.num_samples), 0);
  p.spins.assign(bytes_for_bits(p.n_spins * p.num_samples), 0);
  std::uint64_t bin_k = 0, spin_k = 0;
  for (const auto& [name, column] : s.samples) {
    if (column.kind == ColumnKind::Binary) {
      pack_bits(p.bins, bin_k, column.values, binary_bit);
      bin_k += column.size();
    } else if (column.kind == ColumnKind::Spin) {
      pack_bits(p.spins, spin_k, column.values, spin_bit);
      spin_k += column.size();
    }
  }

  OV_ASSIGN(p.constraints,
            flag_matrix(s.constraints, p.num_samples, "constraint", p.constraint_names));
  OV_ASSIGN(p.bounds, flag_matrix(s.variable_bounds, p.num_samples, "bounds of", p.bound_names));
  return wire::encode([&](auto& out) { emit_solution(out, p); });
}

Result<Bytes> encode_solution_v1(const Solution& s, bool compress,
                                 std::optional<std::int32_t> level) {
  OV_ASSIGN(Bytes message, write_solution_message_v1(s));
  return encode_blob(std::move(message), compress, level, 1);
}

Result<SolutionMessageV1> parse_solution_message_v1(ByteView bytes) {
  SolutionMessageV1 m;
  Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerSolution", field); };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case SolutionField::num_samples: return in(r.read_uint64(wt, m.num_samples), "num_samples");
      case SolutionField::variable_names:
        return in(r.read_repeated_string(wt, m.variable_names), "variable_names");
      case SolutionField::sense: return in(r.read_string(wt, m.sense), "sense");
      case SolutionField::timing: {
        ByteView t;
        if (!in(r.read_bytes(wt, t), "timing")) return false;
        m.timing = t;
        return true;
      }
      case SolutionField::sample_types: return in(r.read_bytes(wt, m.sample_types), "sample_types");
      case SolutionField::bins: return in(r.read_bytes(wt, m.bins), "bins");
      case SolutionField::n_bins: return in(r.read_uint64(wt, m.n_bins), "n_bins");
      case SolutionField::spins: return in(r.read_bytes(wt, m.spins), "spins");
      case SolutionField::n_spins: return in(r.read_uint64(wt, m.n_spins), "n_spins");
      case SolutionField::ints: return in(r.read_repeated_int64(wt, m.ints), "ints");
      case SolutionField::reals: return in(r.read_repeated_double(wt, m.reals), "reals");
      case SolutionField::counts: return in(r.read_repeated_uint64(wt, m.counts), "counts");
      case SolutionField::obj_values:
        return in(r.read_repeated_double(wt, m.obj_values), "obj_values");
      case SolutionField::raw_energies:
        return in(r.read_repeated_double(wt, m.raw_energies), "raw_energies");
      case SolutionField::constraints: return in(r.read_bytes(wt, m.constraints), "constraints");
      case SolutionField::n_constraints:
        return in(r.read_uint64(wt, m.n_constraints), "n_constraints");
      case SolutionField::variable_bounds:
        return in(r.read_bytes(wt, m.variable_bounds), "variable_bounds");
      case SolutionField::n_variable_bounds:
        return in(r.read_uint64(wt, m.n_variable_bounds), "n_variable_bounds");
      case SolutionField::constraint_names:
        return in(r.read_repeated_string(wt, m.constraint_names), "constraint_names");
      case SolutionField::variable_bound_names:
        return in(r.read_repeated_string(wt, m.variable_bound_names), "variable_bound_names");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return m;
}

Result<Solution> solution_from_message_v1(SolutionMessageV1 m) {
  Solution s;
  OV_ASSIGN(s.sense, parse_sense(m.sense));
  s.counts = std::move(m.counts);
  if (!m.obj_values.empty()) s.obj_values = std::move(m.obj_values);
  if (!m.raw_energies.empty()) s.raw_energies = std::move(m.raw_energies);
  if (m.timing) {
    OV_ASSIGN(s.timing, read_nested_timing(*m.timing));
  }

  const std::uint64_t ns = m.num_samples;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t bits_of_bins = checked_mul(m.bins.size(), 8).value_or(max);
  const std::uint64_t bits_of_spins = checked_mul(m.spins.size(), 8).value_or(max);
  const std::uint64_t bin_values = std::min(checked_mul(ns, m.n_bins).value_or(max), bits_of_bins);
  const std::uint64_t spin_values =
      std::min(checked_mul(ns, m.n_spins).value_or(max), bits_of_spins);
  std::uint64_t bin_pos = 0, spin_pos = 0, int_pos = 0, real_pos = 0;

  // Takes the next num_samples values of a stream whose first `available`
  // values may be read; false when they are not all there.
  auto next_range = [&](std::uint64_t& pos, std::uint64_t available) {
    if (available < pos || available - pos < ns) return false;
    pos += ns;
    return true;
  };

  // Every column is planned and its values checked before any is built.
  ColumnPlan plan;
  detail::ValueCheck check;
  const std::size_t columns = std::min(m.variable_names.size(), m.sample_types.size());
  for (std::size_t i = 0; i < columns; ++i) {
    const std::string_view name = m.variable_names[i];
    const std::uint8_t type = m.sample_types[i];
    ColumnSlot slot;
    slot.length = ns;
    switch (type) {
      case 0:
        slot.kind = ColumnKind::Binary;
        slot.first = bin_pos;
        if (!next_range(bin_pos, bin_values)) return short_column(name);
        break;
      case 1:
        slot.kind = ColumnKind::Spin;
        slot.first = spin_pos;
        if (!next_range(spin_pos, spin_values)) return short_column(name);
        break;
      case 2:
        slot.kind = ColumnKind::Integer;
        slot.first = int_pos;
        if (!next_range(int_pos, m.ints.size())) return short_column(name);
        for (std::uint64_t k = slot.first; k < int_pos; ++k) {
          if (!check.accepts(ColumnKind::Integer,
                             static_cast<double>(m.ints[static_cast<std::size_t>(k)]))) {
            // Built only to be refused, with the insertion's own error.
            OV_TRY(s.samples.insert_integer_column(std::string(name), column_values(m, slot),
                                                   std::nullopt));
            break;
          }
        }
        break;
      case 3:
        slot.kind = ColumnKind::Real;
        slot.first = real_pos;
        if (!next_range(real_pos, m.reals.size())) return short_column(name);
        break;
      case 4: continue;  // an inverted binary has no column of its own
      default:
        return CoreError(ErrorKind::Decoding, "invalid sample type " + std::to_string(type) +
                                                  " for column '" + std::string(name) + "'");
    }
    plan.add(name, slot);
  }

  std::optional<std::size_t> raw, obj;
  if (s.raw_energies) raw = s.raw_energies->size();
  if (s.obj_values) obj = s.obj_values->size();
  const std::uint64_t samples = detail::sample_count(plan, ns, s.counts.size());
  OV_TRY(detail::check_shape(plan, samples, s.counts.size(), raw, obj));
  const auto& bound_names =
      m.variable_bound_names.empty() ? m.variable_names : m.variable_bound_names;
  OV_TRY(check_matrix(m.constraints, ns, m.n_constraints, m.constraint_names,
                      m.constraint_names.empty(), samples, "constraint"));
  OV_TRY(check_matrix(m.variable_bounds, ns, m.n_variable_bounds, bound_names, false, samples,
                      "bounds of"));

  // Nothing was built while checking. The planned values are what the
  // column insertions would store: bits give exactly 0/1 and 1/-1, integers
  // were checked above and convert to themselves, reals are taken as they are.
  s.samples = core::SampleColumns();
  s.samples.map_mut().reserve(plan.columns().size());
  for (const auto& [name, slot] : plan.columns())
    s.samples.insert(std::string(name), core::SampleColumn{slot.kind, column_values(m, slot)});
  read_matrix(s.constraints, m.constraints, ns, m.n_constraints, m.constraint_names,
              m.constraint_names.empty());
  read_matrix(s.variable_bounds, m.variable_bounds, ns, m.n_variable_bounds, bound_names, false);
  OV_TRY(detail::finish_solution(s));
  return s;
}

Result<Solution> decode_solution_message_v1(ByteView bytes) {
  OV_ASSIGN(SolutionMessageV1 m, parse_solution_message_v1(bytes));
  return solution_from_message_v1(std::move(m));
}

// ---- shared by the readers of both versions ----

namespace detail {

std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

bool ValueCheck::accepts(ColumnKind kind, double x) {
  if (kind == ColumnKind::Real) return true;
  scratch_.kind = kind;
  scratch_.values.clear();
  return core::convert_sample_value(scratch_, x, std::nullopt).ok();
}

void ColumnPlan::add(std::string_view name, const ColumnSlot& slot) {
  auto [it, fresh] = map_.try_emplace(name, slot);
  if (!fresh) it.value() = slot;
}

std::uint64_t ColumnPlan::num_samples() const {
  return map_.empty() ? 0 : map_.begin()->second.length;
}

CoreError length_disagreement(const std::string& what, std::uint64_t len, std::uint64_t expected) {
  return CoreError(ErrorKind::Decoding, "solution parts disagree in length: " + what + " has " +
                                            std::to_string(len) + " entries, expected " +
                                            std::to_string(expected));
}

std::uint64_t sample_count(const ColumnPlan& plan, std::uint64_t num_samples, std::size_t counts) {
  if (!plan.columns().empty()) return plan.num_samples();
  return num_samples != 0 ? num_samples : counts;
}

Status check_shape(const ColumnPlan& plan, std::uint64_t n, std::size_t counts,
                   std::optional<std::size_t> raw_energies, std::optional<std::size_t> obj_values) {
  // The order of Solution::check_lengths, so that the refusal is the same.
  for (const auto& [name, slot] : plan.columns()) {
    if (slot.length != n)
      return length_disagreement("column '" + std::string(name) + "'", slot.length, n);
  }
  if (counts != n) return length_disagreement("counts", counts, n);
  if (raw_energies && *raw_energies != n)
    return length_disagreement("raw_energies", *raw_energies, n);
  if (obj_values && *obj_values != n) return length_disagreement("obj_values", *obj_values, n);
  return {};
}

Status finish_solution(Solution& s) {
  if (auto st = s.check_lengths(); !st.ok()) {
    return CoreError(ErrorKind::Decoding,
                     "solution parts disagree in length: " + st.error().text());
  }
  if (s.constraints.empty() && s.variable_bounds.empty()) {
    s.feasible.reset();
    return {};
  }
  core::FlagList feasible(s.num_samples(), 1);
  for (const FlagMap* map : {&s.constraints, &s.variable_bounds}) {
    for (const auto& [name, flags] : *map) {
      for (std::size_t i = 0; i < flags.size(); ++i) feasible[i] &= flags[i] ? 1 : 0;
    }
  }
  s.feasible = std::move(feasible);
  return {};
}

}  // namespace detail
}  // namespace ov::ser
