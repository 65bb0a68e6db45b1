/*
 * Writes and reads four pass artifacts as protobuf-style messages. Each message has one `emit`,
 * run by `wire::encode` for both sizing and writing. `encode_artifact` compresses that message and
 * wraps it in a versioned envelope. Reading collects repeated fields as views into the input, then
 * pairs keys with values by position. `decode_artifact` accepts enveloped or bare data: when data
 * reads both ways, it requires the two results to agree by content, compared by
 * `same`/`same_artifact` without regard to map order.
 */
#include "serializer/artifact_messages.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace ov::ser {

namespace {

using wire::Reader;
using wire::WireType;

// ---- field numbers ----

namespace change_sense_field {
constexpr std::uint32_t kDidChange = 1;
}
namespace bin_spin_field {
// These field numbers are the wire format; written data is read back only while both sides use the
// same numbers.
constexpr std::uint32_t kKeys = 1;
constexpr std::uint32_t kVals = 2;
constexpr std::uint32_t kOldVtype = 3;
constexpr std::uint32_t kNewVtype = 4;
}  // namespace bin_spin_field
namespace le_to_eq_field {
constexpr std::uint32_t kSlackvars = 1;
}
namespace int_to_bin_field {
constexpr std::uint32_t kVarmapKeys = 1;
constexpr std::uint32_t kVarmapVals = 2;
constexpr std::uint32_t kOffsetmapKeys = 3;
constexpr std::uint32_t kOffsetmapVals = 4;
}  // namespace int_to_bin_field
namespace var_map_entry_field {
constexpr std::uint32_t kKeys = 1;
constexpr std::uint32_t kVals = 2;
}  // namespace var_map_entry_field
namespace string_wrapper_field {
constexpr std::uint32_t kValue = 1;
}

// ---- writing: each message is emitted once into a counting sink for its
// size and once into the writer sized by it (wire::encode) ----

template <class Out>
void emit(Out& out, const ChangeSensePassArtifact& a) {
  // False is left unwritten. The reader starts from false, so an absent field reads back as false.
  if (a.did_change) out.varint_field(change_sense_field::kDidChange, 1);
}

template <class Out>
void emit(Out& out, const BinarySpinPassArtifact& a) {
  using namespace bin_spin_field;
  // Keys and values go into two parallel repeated fields in map order. The reader pairs them by
  // position: {a→b, c→d} is written as keys a,c and vals b,d.
  for (const auto& [old_name, new_name] : a.map) out.string_field(kKeys, old_name);
  for (const auto& [old_name, new_name] : a.map) out.string_field(kVals, new_name);
  // A vtype text is never empty, so both are always written.
  out.string_field(kOldVtype, core::vtype_name(a.old_vtype));
  out.string_field(kNewVtype, core::vtype_name(a.new_vtype));
}

template <class Out>
void emit(Out& out, const LeToEqConstraintsArtifact& a) {
  // One string field per slack name, in list order.
  for (const std::string& name : a.slackvars) out.string_field(le_to_eq_field::kSlackvars, name);
}

// One SerVarMapEntry: an inner map of binary names and weights.
template <class Out>
void emit(Out& out, const WeightMap& weights) {
  using namespace var_map_entry_field;
  // Weights are packed into one delimited field, which is skipped when there are none. A negative
  // weight is written as its two's-complement 64-bit varint.
  for (const auto& [name, w] : weights) out.string_field(kKeys, name);
  if (weights.empty()) return;
  out.delimited(kVals, [&](auto& packed) {
    for (const auto& [name, w] : weights) packed.varint(static_cast<std::uint64_t>(w));
  });
}

// The wrapper message around one offset name.
struct StringWrapper {
  // Borrows the offset name; it must outlive the `emit` that writes it.
  std::string_view value;
};

template <class Out>
void emit(Out& out, const StringWrapper& s) {
  // An empty name writes an empty wrapper, and the reader's default leaves the name empty again.
  if (!s.value.empty()) out.string_field(string_wrapper_field::kValue, s.value);
}

template <class Out>
void emit(Out& out, const IntegerToBinaryArtifact& a) {
  using namespace int_to_bin_field;
  // Names come first, then one entry message per name in the same map order, so position i of each
  // field belongs to the same variable.
  for (const auto& [name, weights] : a.varmap) out.string_field(kVarmapKeys, name);
  // Named references, not structured bindings: clang before 16 cannot
  // capture those in a lambda.
  for (const auto& entry : a.varmap) {
    const WeightMap& weights = entry.second;
    out.delimited(kVarmapVals, [&](auto& message) { emit(message, weights); });
  }
  // One wrapper message per offset name, in map order, matching the packed offsets below.
  for (const auto& entry : a.offsetmap) {
    const std::string& name = entry.first;
    out.delimited(kOffsetmapKeys, [&](auto& wrapper) { emit(wrapper, StringWrapper{name}); });
  }
  if (a.offsetmap.empty()) return;
  out.delimited(kOffsetmapVals, [&](auto& packed) {
    for (const auto& [name, offset] : a.offsetmap) packed.varint(static_cast<std::uint64_t>(offset));
  });
}

template <class Msg>
Bytes write_message(const Msg& m) {
  return wire::encode([&](auto& out) { emit(out, m); });
}

template <class Msg>
Result<Bytes> encode_enveloped(const Msg& m) {
  OV_ASSIGN(Bytes compressed, compress_artifact(write_message(m)));
  return wrap_artifact_versioned(compressed);
}

// ---- reading ----

// How a message reader treats fields it does not know: skipped, or (for the
// check whether input is a clean bare message) a reason to stop.
struct Unknown {
  // When `refuse` is set, any unknown field stops the read. `decode_artifact` uses this for its
  // bare-message attempt.
  bool refuse = false;
  bool skip(Reader& r, std::uint32_t field, WireType wt) const {
    return !refuse && r.skip_field(field, wt);
  }
};

// Does a linear search over every vtype for an exact name match; any other text fails as an enum
// parse error.
Result<core::Vtype> parse_vtype(std::string_view text) {
  for (int i = 0; i < core::kVtypeCount; ++i) {
    const auto v = static_cast<core::Vtype>(i);
    if (core::vtype_name(v) == text) return v;
  }
  return CoreError::from_enum_parse();
}

// A repeated key keeps its first position but takes the later value. For example, keys a,b,a with
// values 1,2,3 give a→3, b→2, in that order.
template <typename V>
void put_last(util::IndexMap<std::string, V>& map, std::string_view key, V value) {
  if (V* existing = map.find_ptr(key)) {
    *existing = std::move(value);
  } else {
    map.emplace(std::string(key), std::move(value));
  }
}

Result<ChangeSensePassArtifact> read_change_sense(ByteView bytes, Unknown unknown) {
  Reader r(bytes);
  bool did_change = false;
  // `read_all` calls back once per field and stops at the first false. `context` adds the message
  // and field names to the pending error.
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    if (field != change_sense_field::kDidChange) return unknown.skip(r, field, wt);
    return r.read_bool(wt, did_change) || r.context("SerChangeSenseArtifact", "did_change");
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  return ChangeSensePassArtifact{did_change};
}

Result<BinarySpinPassArtifact> read_binary_spin(ByteView bytes, Unknown unknown) {
  using namespace bin_spin_field;
  Reader r(bytes);
  // The views point into `bytes` until the values are copied into the artifact below.
  std::vector<std::string_view> keys, vals;
  std::optional<std::string_view> old_text, new_text;
  auto in = [&](bool ok, const char* field) { return ok || r.context("SerBinSpinArtifact", field); };
  auto text = [&](WireType wt, std::optional<std::string_view>& out, const char* field) {
    std::string_view s;
    if (!in(r.read_string(wt, s), field)) return false;
    out = s;
    return true;
  };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    switch (field) {
      case kKeys: return in(r.read_repeated_string(wt, keys), "keys");
      case kVals: return in(r.read_repeated_string(wt, vals), "vals");
      case kOldVtype: return text(wt, old_text, "old_vtype");
      case kNewVtype: return text(wt, new_text, "new_vtype");
      default: return unknown.skip(r, field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  BinarySpinPassArtifact a;
  // An absent text is the empty one, which names no vtype.
  OV_ASSIGN(a.new_vtype, parse_vtype(new_text.value_or("")));
  OV_ASSIGN(a.old_vtype, parse_vtype(old_text.value_or("")));
  // Unpaired keys or values are dropped. For example, 3 keys and 2 vals give at most 2 entries.
  const std::size_t n = std::min(keys.size(), vals.size());
  for (std::size_t i = 0; i < n; ++i) put_last(a.map, keys[i], std::string(vals[i]));
  return a;
}

Result<LeToEqConstraintsArtifact> read_le_to_eq(ByteView bytes, Unknown unknown) {
  Reader r(bytes);
  std::vector<std::string_view> names;
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    if (field != le_to_eq_field::kSlackvars) return unknown.skip(r, field, wt);
    return r.read_repeated_string(wt, names) ||
           r.context("SerLeToEqConstraintsArtifact", "slackvars");
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  LeToEqConstraintsArtifact a;
  // Each view is copied into an owned string, since the artifact must not refer to the input.
  a.slackvars.reserve(names.size());
  for (std::string_view n : names) a.slackvars.emplace_back(n);
  return a;
}

// One nested weight map while it is read; its keys are views into the input.
struct VarMapEntry {
  std::vector<std::string_view> keys;
  std::vector<std::int64_t> vals;
};

Result<IntegerToBinaryArtifact> read_integer_to_binary(ByteView bytes, Unknown unknown) {
  using namespace int_to_bin_field;
  Reader r(bytes);
  std::vector<std::string_view> varmap_keys, offset_keys;
  std::vector<VarMapEntry> entries;
  std::vector<std::int64_t> offsets;
  auto in = [&](bool ok, const char* field) {
    return ok || r.context("SerIntegerToBinaryArtifact", field);
  };
  // Each occurrence of the field appends one entry. Entries pair with `varmap_keys` by their
  // order.
  auto read_entry = [&](WireType wt) {
    VarMapEntry e;
    const bool ok = r.read_message(wt, [&](std::uint32_t field, WireType ft) {
      switch (field) {
        case var_map_entry_field::kKeys:
          return r.read_repeated_string(ft, e.keys) || r.context("SerVarMapEntry", "keys");
        case var_map_entry_field::kVals:
          return r.read_repeated_int64(ft, e.vals) || r.context("SerVarMapEntry", "vals");
        default: return unknown.skip(r, field, ft);
      }
    });
    if (ok) entries.push_back(std::move(e));
    return ok;
  };
  // Errors inside the wrapper carry only the outer pair.
  auto read_wrapper = [&](WireType wt) {
    // An absent value field leaves the name empty, matching what `emit` writes for an empty name.
    std::string_view name;
    const bool ok = r.read_message(wt, [&](std::uint32_t field, WireType ft) {
      if (field == string_wrapper_field::kValue) return r.read_string(ft, name);
      return unknown.skip(r, field, ft);
    });
    if (ok) offset_keys.push_back(name);
    return ok;
  };
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    switch (field) {
      case kVarmapKeys: return in(r.read_repeated_string(wt, varmap_keys), "varmap_keys");
      case kVarmapVals: return in(read_entry(wt), "varmap_vals");
      case kOffsetmapKeys: return in(read_wrapper(wt), "offsetmap_keys");
      case kOffsetmapVals: return in(r.read_repeated_int64(wt, offsets), "offsetmap_vals");
      default: return unknown.skip(r, field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  IntegerToBinaryArtifact a;
  // Only as many variables as there are both names and entries are kept. Each inner map pairs its
  // own keys and weights the same way.
  const std::size_t n = std::min(varmap_keys.size(), entries.size());
  for (std::size_t i = 0; i < n; ++i) {
    const VarMapEntry& e = entries[i];
    WeightMap weights;
    const std::size_t m = std::min(e.keys.size(), e.vals.size());
    for (std::size_t j = 0; j < m; ++j) put_last(weights, e.keys[j], e.vals[j]);
    put_last(a.varmap, varmap_keys[i], std::move(weights));
  }
  // Offset names pair with packed offsets by position, truncated to the shorter list.
  const std::size_t k = std::min(offset_keys.size(), offsets.size());
  for (std::size_t i = 0; i < k; ++i) put_last(a.offsetmap, offset_keys[i], offsets[i]);
  return a;
}

// These two compare with plain `==`. The map artifacts compare by content regardless of entry
// order.
bool same(const ChangeSensePassArtifact& a, const ChangeSensePassArtifact& b) { return a == b; }
bool same(const LeToEqConstraintsArtifact& a, const LeToEqConstraintsArtifact& b) { return a == b; }
bool same(const BinarySpinPassArtifact& a, const BinarySpinPassArtifact& b) {
  return same_artifact(a, b);
}
bool same(const IntegerToBinaryArtifact& a, const IntegerToBinaryArtifact& b) {
  return same_artifact(a, b);
}

// With keys unique in each map, an equal size plus every key found with an equal value means the
// same entries, in any order.
template <typename K, typename V>
bool same_entries(const util::IndexMap<K, V>& a, const util::IndexMap<K, V>& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const V* other = b.find_ptr(key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

// Opens `data` and reads the message by the rules in the header.
template <typename T>
ReadResult<T> decode_artifact(ByteView data, Result<T> (*read)(ByteView, Unknown)) {
  // A non-legacy tag that yields no payload for non-empty input is taken as legacy data.
  PayloadView opened = decode_versioned_view(data);
  if (opened.tag != PayloadTag::Legacy && opened.data.empty() && !data.empty()) {
    opened = PayloadView{PayloadTag::Legacy, data};
  }
  // Legacy data is read whole as a message, with unknown fields skipped.
  if (opened.tag == PayloadTag::Legacy) return ReadResult<T>(read(data, Unknown{}));

  // `storage` holds the decompressed bytes that `payload` views, so it must outlive the enveloped
  // read.
  DecompressedBytes storage;
  auto payload = decode_compressed_view(opened, storage);
  std::optional<Result<T>> enveloped;
  if (payload.ok()) enveloped.emplace(read(payload.value().data, Unknown{}));

  // The same input is also tried as a bare message, with unknown fields refused.
  Result<T> bare = read(data, Unknown{true});
  // If the bare read fails, the result is the decompression error when there is one, else the
  // enveloped read's result, whether it succeeded or failed.
  if (!bare.ok()) {
    OV_TRY(payload);
    return ReadResult<T>(std::move(*enveloped));
  }
  // If the bare read succeeds but no enveloped read succeeded, the bare result is used.
  if (!enveloped || !enveloped->ok()) return std::move(bare).value();
  // Both reads succeeded; differing values are refused as a decoding error rather than one being
  // chosen.
  if (!same(enveloped->value(), bare.value())) {
    return CoreError(ErrorKind::Decoding,
                     "artifact data reads as an envelope and as a bare message, with different "
                     "values");
  }
  return std::move(*enveloped).value();
}

}  // namespace

bool same_artifact(const BinarySpinPassArtifact& a, const BinarySpinPassArtifact& b) {
  return a.old_vtype == b.old_vtype && a.new_vtype == b.new_vtype && same_entries(a.map, b.map);
}

// Offset maps must match entry by entry. Each variable's weight map must match by content under
// the same name.
bool same_artifact(const IntegerToBinaryArtifact& a, const IntegerToBinaryArtifact& b) {
  if (!same_entries(a.offsetmap, b.offsetmap) || a.varmap.size() != b.varmap.size()) return false;
  for (const auto& [name, weights] : a.varmap) {
    const WeightMap* other = b.varmap.find_ptr(name);
    if (other == nullptr || !same_entries(weights, *other)) return false;
  }
  return true;
}

// The bare message, without compression or envelope.
Bytes artifact_message(const ChangeSensePassArtifact& a) { return write_message(a); }
Bytes artifact_message(const BinarySpinPassArtifact& a) { return write_message(a); }
Bytes artifact_message(const IntegerToBinaryArtifact& a) { return write_message(a); }
Bytes artifact_message(const LeToEqConstraintsArtifact& a) { return write_message(a); }

Result<Bytes> encode_artifact(const ChangeSensePassArtifact& a) { return encode_enveloped(a); }
Result<Bytes> encode_artifact(const BinarySpinPassArtifact& a) { return encode_enveloped(a); }
Result<Bytes> encode_artifact(const IntegerToBinaryArtifact& a) { return encode_enveloped(a); }
Result<Bytes> encode_artifact(const LeToEqConstraintsArtifact& a) { return encode_enveloped(a); }

// Each decoder runs `decode_artifact` with its own message reader.
ReadResult<ChangeSensePassArtifact> decode_change_sense_artifact(ByteView data) {
  return decode_artifact(data, &read_change_sense);
}
ReadResult<BinarySpinPassArtifact> decode_binary_spin_artifact(ByteView data) {
  return decode_artifact(data, &read_binary_spin);
}
ReadResult<IntegerToBinaryArtifact> decode_integer_to_binary_artifact(ByteView data) {
  return decode_artifact(data, &read_integer_to_binary);
}
ReadResult<LeToEqConstraintsArtifact> decode_le_to_eq_artifact(ByteView data) {
  return decode_artifact(data, &read_le_to_eq);
}

}  // namespace ov::ser
