// What the built-in transformations share: a fixed id and name, the key
// lists they were built with, the gear text, and the conversion of the
// serializer's failures into framework errors (always External).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serializer/envelope.hpp"
#include "transpiler/plan.hpp"

namespace ov::transform {

class BuiltinTransformation : public transpiler::TransformationPass {
 public:
  BuiltinTransformation(std::string_view id, std::string_view name,
                        std::vector<std::string> requires_keys = {},
                        std::vector<std::string> invalidates = {})
      : id_(id), name_(name), requires_keys_(std::move(requires_keys)),
        invalidates_(std::move(invalidates)) {}

  std::string_view id() const final { return id_; }
  std::string_view name() const final { return name_; }
  transpiler::KeyList requires_() const final { return requires_keys_; }
  transpiler::KeyList invalidates() const final { return invalidates_; }
  std::string fmt() const final {
    return transpiler::pass_text(transpiler::kTransformationGlyph, name_);
  }

 private:
  std::string id_;
  std::string name_;
  std::vector<std::string> requires_keys_;
  std::vector<std::string> invalidates_;
};

// A decompression failure as a boxed error: its text and nothing else.
class IoErrorBox final : public transpiler::BoxedError {
 public:
  explicit IoErrorBox(ser::IoError error) : error_(std::move(error)) {}
  std::string display() const override { return error_.message; }

 private:
  ser::IoError error_;
};

// A read artifact, or its failure as External.
template <typename T>
transpiler::TResult<T> artifact_or_error(ser::ReadResult<T> read) {
  if (read.ok()) return std::move(read).value();
  if (read.error().is_io_error()) {
    return transpiler::TranspilerError::external(
        std::make_shared<const IoErrorBox>(read.error().io_error()));
  }
  return transpiler::TranspilerError::external(read.error().core_error());
}

// The ErasedArtifact of an encoded artifact, or the encoder's failure as
// External.
inline transpiler::TResult<transpiler::ErasedArtifact> erased_artifact(
    std::string_view tag, Result<ser::Bytes> encoded) {
  if (!encoded.ok()) return transpiler::TranspilerError::external(std::move(encoded).error());
  return transpiler::ErasedArtifact{std::string(tag), std::move(encoded).value()};
}

}  // namespace ov::transform
