/*
 * Encodes and decodes the integer-to-binary artifact as a protobuf-style wire message. Each map is
 * written as parallel lists, first all keys and then the values in the same order, and is read
 * back by pairing the lists by position. The emit overloads write fields in number order. read
 * gathers the raw lists and builds the maps only after the whole message has parsed, and the
 * public functions pass both directions to the envelope helpers.
 */
#include "passes/integer_to_binary/integer_to_binary_artifact.hpp"

#include <string_view>
#include <vector>

#include "passes/artifact_codec.hpp"

namespace ov::passes {

namespace {

using ser::wire::Reader;
using ser::wire::WireType;

struct Field {
  enum : std::uint32_t { varmap_keys = 1, varmap_vals = 2, offsetmap_keys = 3, offsetmap_vals = 4 };
};
struct VarMapEntryField {
  enum : std::uint32_t { keys = 1, vals = 2 };
};
struct StringWrapperField {
  enum : std::uint32_t { value = 1 };
};

// One SerVarMapEntry: an inner map of binary names and weights.
template <class Out>
void emit(Out& out, const WeightMap& weights) {
  // Names are written as repeated strings and weights as one packed varint list in the same order;
  // a negative weight is written as its 64-bit two's complement.
  for (const auto& [name, w] : weights) out.string_field(VarMapEntryField::keys, name);
  // An empty map writes no packed field, leaving an empty entry message.
  if (weights.empty()) return;
  out.delimited(VarMapEntryField::vals, [&](auto& packed) {
    for (const auto& [name, w] : weights) packed.varint(static_cast<std::uint64_t>(w));
  });
}

// The wrapper message around one offset name.
struct StringWrapper {
  std::string_view value;
};

template <class Out>
void emit(Out& out, const StringWrapper& s) {
  // An empty name writes nothing; reading a wrapper without the field yields an empty name again.
  if (!s.value.empty()) out.string_field(StringWrapperField::value, s.value);
}

template <class Out>
void emit(Out& out, const IntegerToBinaryArtifact& a) {
  // All names come first, then one entry per name in the same iteration order, so the decoder can
  // pair them by position.
  for (const auto& [name, weights] : a.varmap) out.string_field(Field::varmap_keys, name);
  // Named references, not structured bindings: clang before 16 cannot
  // capture those in a lambda.
  for (const auto& entry : a.varmap) {
    const WeightMap& weights = entry.second;
    out.delimited(Field::varmap_vals, [&](auto& message) { emit(message, weights); });
  }
  for (const auto& entry : a.offsetmap) {
    const std::string& name = entry.first;
    out.delimited(Field::offsetmap_keys, [&](auto& wrapper) { emit(wrapper, StringWrapper{name}); });
  }
  // Without offsets, the packed field is left out; negative offsets are written as 64-bit two's
  // complement varints and read back by the int64 reader.
  if (a.offsetmap.empty()) return;
  out.delimited(Field::offsetmap_vals, [&](auto& packed) {
    for (const auto& [name, offset] : a.offsetmap) packed.varint(static_cast<std::uint64_t>(offset));
  });
}

struct VarMapEntry {
  std::vector<std::string_view> keys;
  std::vector<std::int64_t> vals;
};

Result<IntegerToBinaryArtifact> read(ser::ByteView bytes, UnknownFields unknown) {
  Reader r(bytes);
  std::vector<std::string_view> varmap_keys, offset_keys;
  std::vector<VarMapEntry> entries;
  std::vector<std::int64_t> offsets;
  auto in = [&](bool ok, const char* field) {
    return ok || r.context("SerIntegerToBinaryArtifact", field);
  };
  auto read_entry = [&](WireType wt) {
    VarMapEntry e;
    const bool ok = r.read_message(wt, [&](std::uint32_t field, WireType ft) {
      switch (field) {
        case VarMapEntryField::keys:
          return r.read_repeated_string(ft, e.keys) || r.context("SerVarMapEntry", "keys");
        case VarMapEntryField::vals:
          return r.read_repeated_int64(ft, e.vals) || r.context("SerVarMapEntry", "vals");
        default: return unknown.skip(r, field, ft);
      }
    });
    if (ok) entries.push_back(std::move(e));
    return ok;
  };
  // Errors inside the wrapper carry only the outer pair.
  auto read_wrapper = [&](WireType wt) {
    std::string_view name;
    const bool ok = r.read_message(wt, [&](std::uint32_t field, WireType ft) {
      if (field == StringWrapperField::value) return r.read_string(ft, name);
      return unknown.skip(r, field, ft);
    });
    if (ok) offset_keys.push_back(name);
    return ok;
  };
  // Field numbers outside the known set are handed to unknown.skip rather than failing the read
  // here.
  const bool ok = r.read_all([&](std::uint32_t field, WireType wt) {
    switch (field) {
      case Field::varmap_keys: return in(r.read_repeated_string(wt, varmap_keys), "varmap_keys");
      case Field::varmap_vals: return in(read_entry(wt), "varmap_vals");
      case Field::offsetmap_keys: return in(read_wrapper(wt), "offsetmap_keys");
      case Field::offsetmap_vals: return in(r.read_repeated_int64(wt, offsets), "offsetmap_vals");
      default: return unknown.skip(r, field, wt);
    }
  });
  if (!ok) return CoreError::from_decode(r.take_error());
  IntegerToBinaryArtifact a;
  // Keys and values are paired by position up to the shorter list, and surplus items on either
  // side are dropped; for example, three keys with two entries give two integers.
  const std::size_t n = std::min(varmap_keys.size(), entries.size());
  for (std::size_t i = 0; i < n; ++i) {
    const VarMapEntry& e = entries[i];
    WeightMap weights;
    const std::size_t m = std::min(e.keys.size(), e.vals.size());
    for (std::size_t j = 0; j < m; ++j) put_last(weights, e.keys[j], e.vals[j]);
    put_last(a.varmap, varmap_keys[i], std::move(weights));
  }
  const std::size_t k = std::min(offset_keys.size(), offsets.size());
  for (std::size_t i = 0; i < k; ++i) put_last(a.offsetmap, offset_keys[i], offsets[i]);
  return a;
}

}  // namespace

// Looking up by name makes the comparison independent of insertion order, and the size check keeps
// b from holding extra integers.
bool same_artifact(const IntegerToBinaryArtifact& a, const IntegerToBinaryArtifact& b) {
  if (!same_entries(a.offsetmap, b.offsetmap) || a.varmap.size() != b.varmap.size()) return false;
  for (const auto& [name, weights] : a.varmap) {
    const WeightMap* other = b.varmap.find_ptr(name);
    if (other == nullptr || !same_entries(weights, *other)) return false;
  }
  return true;
}

ser::Bytes artifact_message(const IntegerToBinaryArtifact& a) {
  return ser::wire::encode([&](auto& out) { emit(out, a); });
}

Result<ser::Bytes> encode_artifact(const IntegerToBinaryArtifact& a) {
  return encode_enveloped(artifact_message(a));
}

// The reader and same_artifact are both handed to the envelope helper.
ser::ReadResult<IntegerToBinaryArtifact> decode_integer_to_binary_artifact(ser::ByteView data) {
  return decode_enveloped<IntegerToBinaryArtifact>(data, &read, &same_artifact);
}

}  // namespace ov::passes
