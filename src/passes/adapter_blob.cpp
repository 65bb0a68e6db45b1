/*
 * Writes and reads the Python adapter blob. write_ptb1_block builds the inner block that names the
 * pass class. write_pta1_blob makes that block the last field of the outer block, after the
 * artifact class and the payload. read_adapter_blob walks both blocks with BlockReader in the same
 * field order. Writers check every field length against the 32-bit limit before appending
 * anything, and the values they read are views into the artifact's data.
 */
#include "passes/adapter_blob.hpp"

#include <limits>
#include <string>

#include "passes/builtin_ids.hpp"
#include "util/utf8.hpp"

namespace ov::passes {

using pipeline::TranspilerError;
using pipeline::TResult;

namespace {

constexpr std::string_view kOuterMagic = "PTA1";
constexpr std::string_view kInnerMagic = "PTB1";
constexpr std::uint8_t kVersion = 1;

// The largest length a 4-byte length prefix can hold.
constexpr std::size_t kMaxField = std::numeric_limits<std::uint32_t>::max();

Status check_field(std::size_t size) {
  if (size <= kMaxField) return ok_status();
  return CoreError(ErrorKind::Internal, "artifact field of " + std::to_string(size) +
                                            " bytes exceeds the limit of 4294967295 bytes");
}

void append_field(std::vector<std::uint8_t>& out, std::string_view bytes) {
  // append_field does not check the length itself; the cast is exact only because the callers run
  // check_field on every field first.
  const auto n = static_cast<std::uint32_t>(bytes.size());
  out.push_back(static_cast<std::uint8_t>(n >> 24));
  out.push_back(static_cast<std::uint8_t>(n >> 16));
  out.push_back(static_cast<std::uint8_t>(n >> 8));
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_header(std::vector<std::uint8_t>& out, std::string_view magic) {
  out.insert(out.end(), magic.begin(), magic.end());
  out.push_back(kVersion);
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TranspilerError decoding(std::string text) {
  return TranspilerError::external(CoreError(ErrorKind::Decoding, std::move(text)));
}

// Reads one block's fields in turn, after its header has been checked.
class BlockReader {
 public:
  static TResult<BlockReader> open(std::string_view block, std::string_view magic) {
    // A valid header needs the magic plus at least the version byte, so a block of exactly the
    // magic's length fails here too.
    if (block.size() <= magic.size() || block.substr(0, magic.size()) != magic) {
      return decoding("invalid artifact header");
    }
    const auto version = static_cast<std::uint8_t>(block[magic.size()]);
    if (version != kVersion) {
      return decoding("unsupported artifact version: " + std::to_string(version));
    }
    // Fields start right after the magic and the version byte, at position 5 for either magic.
    return BlockReader(block, magic.size() + 1);
  }

  TResult<std::string_view> bytes() {
    // pos_ never passes the block's end, so this subtraction cannot wrap, and comparing remaining
    // bytes avoids computing pos_ + n.
    if (block_.size() - pos_ < 4) return decoding("truncated artifact field length");
    std::size_t n = 0;
    // Big-endian: the bytes 00 00 01 02 give n = 258.
    for (std::size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<std::uint8_t>(block_[pos_ + i]);
    pos_ += 4;
    if (block_.size() - pos_ < n) return decoding("truncated artifact field content");
    std::string_view field = block_.substr(pos_, n);
    pos_ += n;
    return field;
  }

  // Used for the name fields only. The payload and the inner block are read with bytes(), so they
  // may hold any bytes.
  TResult<std::string_view> text() {
    auto field = bytes();
    if (!field.ok()) return field;
    if (auto fault = util::find_utf8_fault(field.value())) return decoding(util::utf8_fault_text(*fault));
    return field;
  }

 private:
  BlockReader(std::string_view block, std::size_t pos) : block_(block), pos_(pos) {}
  std::string_view block_;
  std::size_t pos_;
};

}  // namespace

Result<std::vector<std::uint8_t>> write_ptb1_block(PythonClassName pass_class) {
  for (std::string_view field : {pass_class.module, pass_class.qualname}) {
    OV_TRY(check_field(field.size()));
  }
  std::vector<std::uint8_t> out;
  // 13 is the 5-byte header plus two 4-byte length prefixes.
  out.reserve(13 + pass_class.module.size() + pass_class.qualname.size());
  append_header(out, kInnerMagic);
  append_field(out, pass_class.module);
  append_field(out, pass_class.qualname);
  return out;
}

Result<std::vector<std::uint8_t>> write_pta1_blob(PythonClassName artifact_class,
                                                  std::string_view payload,
                                                  PythonClassName pass_class) {
  auto inner = write_ptb1_block(pass_class);
  if (!inner.ok()) return inner;
  const std::string_view inner_bytes = as_text(inner.value());
  // The inner block is itself a field of the outer one, so its size is checked along with the
  // others.
  for (std::string_view field : {artifact_class.module, artifact_class.qualname, payload, inner_bytes}) {
    OV_TRY(check_field(field.size()));
  }
  std::vector<std::uint8_t> out;
  // 21 is the 5-byte header plus four 4-byte length prefixes.
  out.reserve(21 + artifact_class.module.size() + artifact_class.qualname.size() + payload.size() +
              inner_bytes.size());
  append_header(out, kOuterMagic);
  append_field(out, artifact_class.module);
  append_field(out, artifact_class.qualname);
  append_field(out, payload);
  append_field(out, inner_bytes);
  return out;
}

TResult<AdapterBlob> read_adapter_blob(const pipeline::ErasedArtifact& erased) {
  if (erased.type_tag != ids::kPyAdapterArtifact) {
    return TranspilerError::artifact_type_mismatch(std::string(ids::kPyAdapterArtifact),
                                                   erased.type_tag);
  }
  // The outer fields are read in the order they were written. The inner block is then opened on
  // the fourth field's bytes, which are still a view into erased.data.
  OV_ASSIGN(auto outer, BlockReader::open(as_text(erased.data), kOuterMagic));
  AdapterBlob blob;
  OV_ASSIGN(auto artifact_module, outer.text());
  OV_ASSIGN(auto artifact_qualname, outer.text());
  OV_ASSIGN(auto payload, outer.bytes());
  OV_ASSIGN(auto inner_bytes, outer.bytes());

  OV_ASSIGN(auto inner, BlockReader::open(inner_bytes, kInnerMagic));
  OV_ASSIGN(auto pass_module, inner.text());
  OV_ASSIGN(auto pass_qualname, inner.text());

  // The blob is filled only after both blocks have been read, so any error returns before it holds
  // partial content.
  blob.artifact_class = {artifact_module, artifact_qualname};
  blob.payload = payload;
  blob.pass_class = {pass_module, pass_qualname};
  return blob;
}

}  // namespace ov::passes
