/*
 * Writes a solution as the version-1 solution message and reads it back. Writing first records
 * each column's kind and counts columns and values per kind. It then packs binary and spin values
 * into bit streams, sizes integer columns as varints, and turns constraint and bound flags into
 * bit matrices with their names. Every field's size is summed before the fields go into a writer
 * allocated once, and encode_solution_v1 wraps the result in the blob envelope. Reading parses the
 * message into views of the input and rebuilds each column from num_samples values of its kind's
 * stream, every read bounded by what the message holds.
 */
#include "serializer/versions/v1/solution.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "serializer/envelope.hpp"
#include "serializer/solution_common.hpp"
#include "serializer/versions/v1/timing.hpp"

namespace ov::ser {
namespace {

using core::ColumnKind;
using core::FlagMap;
using core::Solution;
using detail::bit_at;
using detail::checked_mul;
using wire::Bytes;
using wire::ByteView;
using wire::Reader;
using wire::WireType;

// Float-to-integer casts that saturate, NaN giving 0.
std::int64_t saturate_i64(double x) {
  // Bounds are compared against 2^63 as a double; e.g. 1e19 gives the int64 maximum and -3.7
  // truncates to -3.
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}
// Only values in [1, 2) become bit 1; anything else, e.g. 2.0 or 0.5, is stored as 0 and reads
// back as 0.0.
bool binary_bit(double x) {
  // The value clamped to [0, 255] and truncated equals 1.
  return !std::isnan(x) && x >= 1.0 && x < 2.0;
}
// Only values in (-2, -1] set the bit; every other value reads back as 1.0.
bool spin_bit(double x) {
  // The value clamped to [-128, 127] and truncated equals -1.
  return !std::isnan(x) && x <= -1.0 && x > -2.0;
}

// Rounds up: 17 bits need 3 bytes.
std::size_t bytes_for_bits(std::uint64_t bits) {
  return static_cast<std::size_t>(bits / 8 + (bits % 8 != 0));
}

// Bits fill each byte from its lowest bit: k = 10 sets bit 2 of byte 1. The stream must already be
// long enough for k.
void set_bit(Bytes& stream, std::uint64_t k) {
  stream[static_cast<std::size_t>(k >> 3)] |= static_cast<std::uint8_t>(1u << (k & 7));
}

// The bit matrix of a flag map: one row per sample, one column per entry,
// missing flags set.
Result<Bytes> flag_matrix(const FlagMap& map, std::uint64_t num_samples, const char* what,
                          std::vector<std::string_view>& names) {
  // Bit s * n + j holds entry j of sample s, so each row is one sample; e.g. with 3 entries, entry
  // 1 of sample 1 is bit 4. The product is checked so that a huge count fails instead of wrapping.
  const std::uint64_t n = map.size();
  const auto bits = checked_mul(num_samples, n);
  if (!bits)
    return CoreError(ErrorKind::SampleIncorrectLength,
                     std::string(what) + " flags too many to encode");
  Bytes matrix(bytes_for_bits(*bits), 0);
  names.reserve(map.size());
  std::uint64_t j = 0;
  for (const auto& [name, flags] : map) {
    // A list longer than num_samples fails, while a shorter one is padded with set bits.
    if (flags.size() > num_samples) {
      return CoreError(ErrorKind::SampleIncorrectLength,
                       std::string(what) + " '" + name + "' has " + std::to_string(flags.size()) +
                           " entries, expected " + std::to_string(num_samples));
    }
    // The names are views of the map's keys and stay valid only while the map does.
    names.push_back(name);
    for (std::uint64_t s = 0; s < num_samples; ++s) {
      if (s >= flags.size() || flags[s]) set_bit(matrix, s * n + j);
    }
    ++j;
  }
  return matrix;
}

std::size_t doubles_size(std::uint32_t field, std::size_t count) {
  return wire::packed_size(field, count, 8 * count);
}
std::size_t u64_field(std::uint32_t field, std::uint64_t v) {
  return v == 0 ? 0 : wire::key_size(field) + wire::varint_size(v);
}
std::size_t bytes_field(std::uint32_t field, std::size_t len) {
  return len == 0 ? 0 : wire::delimited_size(field, len);
}

CoreError short_column(std::string_view name) {
  return CoreError(ErrorKind::Decoding,
                   "column '" + std::string(name) + "' has fewer values than samples");
}

// Rows of n flags taken from a bit matrix into `map` under `names` (the
// generated "c0", "c1", ... when `generate` is set).
void read_matrix(FlagMap& map, ByteView bits, std::uint64_t num_samples, std::uint64_t n,
                 const std::vector<std::string_view>& names, bool generate) {
  // Only full rows are read: the row count is the smaller of num_samples * n and the bits present,
  // divided by n, so a short matrix yields fewer flags per entry instead of an error. E.g. n = 3,
  // 4 samples and one byte give min(12, 8) = 8 bits and 2 rows, and bits 6 and 7 are ignored.
  if (n == 0) return;
  const std::uint64_t available =
      checked_mul(bits.size(), 8).value_or(std::numeric_limits<std::uint64_t>::max());
  const std::uint64_t total = std::min(
      checked_mul(num_samples, n).value_or(std::numeric_limits<std::uint64_t>::max()), available);
  const std::uint64_t rows = total / n;
  if (rows == 0) return;
  // n <= total <= 8 * bytes here, so generating names is bounded by the input.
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
    // A name already in the map keeps its position, and the new flags go after its existing ones.
    auto pos = map.index_of(name);
    if (pos < 0) {
      pos = static_cast<std::ptrdiff_t>(map.size());
      map.emplace(std::move(name), core::FlagList{});
    }
    slot[static_cast<std::size_t>(j)] = static_cast<std::size_t>(pos);
  }
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t j = 0; j < named; ++j) {
      map.value_at_position(slot[static_cast<std::size_t>(j)])
          .push_back(bit_at(bits, r * n + j) ? 1 : 0);
    }
  }
}

// Any tag other than V1 is read as a version-0 timing payload.
Result<core::Timing> read_nested_timing(ByteView field) {
  const PayloadView p = open_nested(field);
  if (p.tag == PayloadTag::V1) return decode_timing_v1(p.data);
  return decode_timing_v0(p.data);
}

}  // namespace

Result<Bytes> write_solution_message_v1(const Solution& s) {
  const std::uint64_t num_samples = s.num_samples();
  const std::string_view sense = core::sense_text(s.sense);

  // A timing that fails to encode fails the whole write.
  std::optional<Bytes> timing;
  if (s.timing) {
    OV_ASSIGN(Bytes t, encode_timing_v1(*s.timing));
    timing = wrap_nested_versioned(t);
  }

  // Column kinds and counts first, to size the streams once.
  Bytes sample_types;
  sample_types.reserve(s.samples.size());
  std::uint64_t n_bins = 0, n_spins = 0, n_ints = 0, n_reals = 0;
  for (const auto& [name, column] : s.samples) {
    // The byte is the kind's numeric value; the reader takes 0 as binary, 1 spin, 2 integer, 3
    // real and 4 as a column-less inverted binary, so the kinds must keep those numbers.
    sample_types.push_back(static_cast<std::uint8_t>(column.kind));
    switch (column.kind) {
      // Binary and spin count columns, while integer and real count values, because the bit
      // streams are sized as columns times num_samples and the packed lists by value.
      case ColumnKind::Binary: ++n_bins; break;
      case ColumnKind::Spin: ++n_spins; break;
      case ColumnKind::Integer: n_ints += column.size(); break;
      case ColumnKind::Real: n_reals += column.size(); break;
    }
  }
  // Every column holds num_samples values (Solution's invariant), so these
  // products are bounded by memory already in use.
  Bytes bins(bytes_for_bits(n_bins * num_samples), 0);
  Bytes spins(bytes_for_bits(n_spins * num_samples), 0);
  // Columns follow one another in each bit stream: binary column c, sample s sits at bit c *
  // num_samples + s, the transpose of the flag matrix layout.
  std::uint64_t bin_k = 0, spin_k = 0;
  std::size_t ints_body = 0;
  for (const auto& [name, column] : s.samples) {
    if (column.size() != num_samples) {
      return CoreError(ErrorKind::SampleIncorrectLength,
                       "column '" + name + "' has " + std::to_string(column.size()) +
                           " entries, expected " + std::to_string(num_samples));
    }
    switch (column.kind) {
      case ColumnKind::Binary:
        for (double v : column.values) {
          if (binary_bit(v)) set_bit(bins, bin_k);
          ++bin_k;
        }
        break;
      case ColumnKind::Spin:
        for (double v : column.values) {
          if (spin_bit(v)) set_bit(spins, spin_k);
          ++spin_k;
        }
        break;
      case ColumnKind::Integer:
        // Only sizes are computed here; the values are written below with the same conversion, so
        // both passes agree. A negative value cast to unsigned takes ten varint bytes.
        for (double v : column.values)
          ints_body += wire::varint_size(static_cast<std::uint64_t>(saturate_i64(v)));
        break;
      case ColumnKind::Real: break;
    }
  }

  std::vector<std::string_view> constraint_names, bound_names;
  OV_ASSIGN(Bytes constraints,
            flag_matrix(s.constraints, num_samples, "constraint", constraint_names));
  OV_ASSIGN(Bytes bounds, flag_matrix(s.variable_bounds, num_samples, "bounds of", bound_names));

  std::size_t counts_body = 0;
  for (std::uint64_t c : s.counts) counts_body += wire::varint_size(c);
  const std::size_t n_obj = s.obj_values ? s.obj_values->size() : 0;
  const std::size_t n_raw = s.raw_energies ? s.raw_energies->size() : 0;

  // Each term follows the same condition as its write below, and the writer is created with this
  // total.
  std::size_t size = u64_field(1, num_samples);
  // Every column name is written, even an empty one, so names and sample_types stay paired by
  // position.
  for (const auto& [name, column] : s.samples) size += wire::delimited_size(2, name.size());
  size += bytes_field(3, sense.size());
  if (timing) size += wire::delimited_size(4, timing->size());
  size += bytes_field(5, sample_types.size()) + bytes_field(6, bins.size()) + u64_field(7, n_bins) +
          bytes_field(8, spins.size()) + u64_field(9, n_spins);
  size += wire::packed_size(10, static_cast<std::size_t>(n_ints), ints_body) +
          doubles_size(11, static_cast<std::size_t>(n_reals));
  size += wire::packed_size(12, s.counts.size(), counts_body) + doubles_size(13, n_obj) +
          doubles_size(14, n_raw);
  size += bytes_field(17, constraints.size()) + u64_field(18, s.constraints.size()) +
          bytes_field(19, bounds.size()) + u64_field(20, s.variable_bounds.size());
  size += wire::strings_size(21, constraint_names) + wire::strings_size(22, bound_names);

  wire::Writer w(size);
  if (num_samples != 0) w.varint_field(1, num_samples);
  for (const auto& [name, column] : s.samples) w.string_field(2, name);
  if (!sense.empty()) w.string_field(3, sense);
  if (timing) w.bytes_field(4, *timing);
  if (!sample_types.empty()) w.bytes_field(5, sample_types);
  if (!bins.empty()) w.bytes_field(6, bins);
  if (n_bins != 0) w.varint_field(7, n_bins);
  if (!spins.empty()) w.bytes_field(8, spins);
  if (n_spins != 0) w.varint_field(9, n_spins);
  // Integers and reals are written value by value in column order, matching the sizes summed
  // above.
  if (n_ints != 0) {
    w.delimited_header(10, ints_body);
    for (const auto& [name, column] : s.samples)
      if (column.kind == ColumnKind::Integer)
        for (double v : column.values) w.varint(static_cast<std::uint64_t>(saturate_i64(v)));
  }
  if (n_reals != 0) {
    w.delimited_header(11, static_cast<std::size_t>(8 * n_reals));
    for (const auto& [name, column] : s.samples)
      if (column.kind == ColumnKind::Real)
        for (double v : column.values) w.f64(v);
  }
  if (!s.counts.empty())
    w.packed_varints(12, std::span<const std::uint64_t>(s.counts), counts_body,
                     [](std::uint64_t c) { return c; });
  // An empty but present list is not written, so it reads back as absent.
  if (n_obj != 0) w.packed_doubles(13, *s.obj_values);
  if (n_raw != 0) w.packed_doubles(14, *s.raw_energies);
  if (!constraints.empty()) w.bytes_field(17, constraints);
  // The entry count is stored beside the matrix, because padding bits in the last byte keep it
  // from being derived from the byte length.
  if (!s.constraints.empty()) w.varint_field(18, s.constraints.size());
  if (!bounds.empty()) w.bytes_field(19, bounds);
  if (!s.variable_bounds.empty()) w.varint_field(20, s.variable_bounds.size());
  // When these names are absent, the reader generates c0, c1, ... for constraints and falls back
  // to the column names for bounds.
  w.strings(21, constraint_names);
  w.strings(22, bound_names);
  return std::move(w).finish();
}

// compress and level are passed on to encode_blob together with version 1.
Result<Bytes> encode_solution_v1(const Solution& s, bool compress,
                                 std::optional<std::int32_t> level) {
  OV_ASSIGN(Bytes message, write_solution_message_v1(s));
  return encode_blob(std::move(message), compress, level, 1);
}

// Every view in the result points into bytes, which must outlive it. Unknown field numbers are
// skipped, and a failed read is tagged with SerSolution and the field name.
Result<SolutionMessageV1> parse_solution_message_v1(ByteView bytes) {
  SolutionMessageV1 m;
  Reader r(bytes);
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerSolution", field); };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) -> bool {
    switch (field) {
      case 1: return in(r.read_uint64(wt, m.num_samples), "num_samples");
      case 2: return in(r.read_repeated_string(wt, m.variable_names), "variable_names");
      case 3: return in(r.read_string(wt, m.sense), "sense");
      case 4: {
        ByteView t;
        if (!in(r.read_bytes(wt, t), "timing")) return false;
        // Set whenever the field appears, even empty, so a present timing stays apart from an
        // absent one.
        m.timing = t;
        return true;
      }
      case 5: return in(r.read_bytes(wt, m.sample_types), "sample_types");
      case 6: return in(r.read_bytes(wt, m.bins), "bins");
      case 7: return in(r.read_uint64(wt, m.n_bins), "n_bins");
      case 8: return in(r.read_bytes(wt, m.spins), "spins");
      case 9: return in(r.read_uint64(wt, m.n_spins), "n_spins");
      case 10: return in(r.read_repeated_int64(wt, m.ints), "ints");
      case 11: return in(r.read_repeated_double(wt, m.reals), "reals");
      case 12: return in(r.read_repeated_uint64(wt, m.counts), "counts");
      case 13: return in(r.read_repeated_double(wt, m.obj_values), "obj_values");
      case 14: return in(r.read_repeated_double(wt, m.raw_energies), "raw_energies");
      case 17: return in(r.read_bytes(wt, m.constraints), "constraints");
      case 18: return in(r.read_uint64(wt, m.n_constraints), "n_constraints");
      case 19: return in(r.read_bytes(wt, m.variable_bounds), "variable_bounds");
      case 20: return in(r.read_uint64(wt, m.n_variable_bounds), "n_variable_bounds");
      case 21: return in(r.read_repeated_string(wt, m.constraint_names), "constraint_names");
      case 22:
        return in(r.read_repeated_string(wt, m.variable_bound_names), "variable_bound_names");
      default: return r.skip_field(field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return m;
}

Result<Solution> solution_from_message_v1(SolutionMessageV1 m) {
  Solution s;
  // An unreadable sense fails the decode before any column is built.
  OV_ASSIGN(s.sense, detail::parse_sense(m.sense));
  s.counts = std::move(m.counts);
  if (!m.obj_values.empty()) s.obj_values = std::move(m.obj_values);
  if (!m.raw_energies.empty()) s.raw_energies = std::move(m.raw_energies);
  if (m.timing) {
    OV_ASSIGN(s.timing, read_nested_timing(*m.timing));
  }

  const std::uint64_t ns = m.num_samples;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The stream lengths in bits cap the declared value counts, so a message declaring more values
  // than its bytes hold cannot cause reads past a stream; overflowing products saturate. E.g. 5
  // samples, 2 binary columns and a 1-byte stream give min(10, 8) = 8, and the second binary
  // column fails as short.
  const std::uint64_t bits_of_bins = checked_mul(m.bins.size(), 8).value_or(max);
  const std::uint64_t bits_of_spins = checked_mul(m.spins.size(), 8).value_or(max);
  const std::uint64_t bin_values = std::min(checked_mul(ns, m.n_bins).value_or(max), bits_of_bins);
  const std::uint64_t spin_values =
      std::min(checked_mul(ns, m.n_spins).value_or(max), bits_of_spins);
  std::uint64_t bin_pos = 0, spin_pos = 0;
  std::size_t int_pos = 0, real_pos = 0;

  // Takes the next num_samples values of a stream whose first `available`
  // values may be read; false when they are not all there.
  auto next_range = [&](std::uint64_t& pos, std::uint64_t available) {
    // Written as a subtraction so that pos + ns cannot overflow.
    if (available < pos || available - pos < ns) return false;
    pos += ns;
    return true;
  };

  // Names and types are paired by position; extra entries in either list are ignored.
  const std::size_t columns = std::min(m.variable_names.size(), m.sample_types.size());
  for (std::size_t i = 0; i < columns; ++i) {
    const std::string_view name = m.variable_names[i];
    const std::uint8_t type = m.sample_types[i];
    std::vector<double> values;
    switch (type) {
      case 0:
      case 1: {
        const bool spin = type == 1;
        std::uint64_t& pos = spin ? spin_pos : bin_pos;
        const std::uint64_t start = pos;
        if (!next_range(pos, spin ? spin_values : bin_values)) return short_column(name);
        const ByteView stream = spin ? m.spins : m.bins;
        values.resize(static_cast<std::size_t>(ns));
        for (std::uint64_t k = 0; k < ns; ++k) {
          const bool bit = bit_at(stream, start + k);
          // A set bit reads as 1.0 for binary and -1.0 for spin, and a clear bit as 0.0 and 1.0.
          values[static_cast<std::size_t>(k)] = spin ? (bit ? -1.0 : 1.0) : (bit ? 1.0 : 0.0);
        }
        if (spin) {
          OV_TRY(s.samples.insert_spin_column(std::string(name), std::move(values), std::nullopt));
        } else {
          OV_TRY(
              s.samples.insert_binary_column(std::string(name), std::move(values), std::nullopt));
        }
        break;
      }
      case 2: {
        // The same overflow-safe check as next_range, made against the parsed integer list.
        if (m.ints.size() < int_pos || m.ints.size() - int_pos < ns) return short_column(name);
        values.reserve(static_cast<std::size_t>(ns));
        for (std::size_t k = 0; k < ns; ++k)
          values.push_back(static_cast<double>(m.ints[int_pos + k]));
        int_pos += static_cast<std::size_t>(ns);
        OV_TRY(s.samples.insert_integer_column(std::string(name), std::move(values), std::nullopt));
        break;
      }
      case 3: {
        if (m.reals.size() < real_pos || m.reals.size() - real_pos < ns) return short_column(name);
        const auto first = m.reals.begin() + static_cast<std::ptrdiff_t>(real_pos);
        values.assign(first, first + static_cast<std::ptrdiff_t>(ns));
        real_pos += static_cast<std::size_t>(ns);
        s.samples.insert_real_column(std::string(name), std::move(values));
        break;
      }
      // Consumes no stream values, so later columns of every kind keep their positions.
      case 4: break;  // an inverted binary has no column of its own
      default:
        return CoreError(ErrorKind::Decoding, "invalid sample type " + std::to_string(type) +
                                                  " for column '" + std::string(name) + "'");
    }
  }

  // Constraint names are generated only when the message carries none.
  read_matrix(s.constraints, m.constraints, ns, m.n_constraints, m.constraint_names,
              m.constraint_names.empty());
  // Without stored bound names, bound entry j takes the name of sample column j.
  const auto& bound_names =
      m.variable_bound_names.empty() ? m.variable_names : m.variable_bound_names;
  read_matrix(s.variable_bounds, m.variable_bounds, ns, m.n_variable_bounds, bound_names, false);
  // Runs last, on the fully built solution.
  OV_TRY(detail::finish_solution(s));
  return s;
}

Result<Solution> decode_solution_message_v1(ByteView bytes) {
  OV_ASSIGN(SolutionMessageV1 m, parse_solution_message_v1(bytes));
  return solution_from_message_v1(std::move(m));
}

}  // namespace ov::ser
