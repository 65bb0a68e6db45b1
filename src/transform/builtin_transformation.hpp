// What the built-in transformations share: a fixed id and name, the key
// lists they were built with, the gear text, the conversion of the
// serializer's failures into framework errors (always External), and the
// shape every built-in pass has (TypedTransformation): the row that
// transform/builtin_passes.hpp lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "core/solution.hpp"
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

// The artifact of a pass that leaves nothing to map back: stored as no
// bytes, and any bytes read as it.
struct NoArtifact {};
inline Result<ser::Bytes> encode_artifact(const NoArtifact&) { return ser::Bytes{}; }
inline ser::ReadResult<NoArtifact> decode_no_artifact(ser::ByteView) { return NoArtifact{}; }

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

// A built-in transformation as one row. Self declares, beside its settings:
//   kId, kName         the pass id records and plans name it by, its name;
//   kTag               the tag its artifact is filed under (mostly kId);
//   decode             ByteView -> ser::ReadResult<Artifact>;
//   backward           (const Artifact&, core::Solution) -> TResult<Solution>;
//   backward_kept      optional, the same from a solution the caller keeps;
//   apply              (Model&, const PassContext&) const -> TResult<Artifact>,
//                      the edit itself, with the artifact as a value.
// `forward` is apply with the artifact encoded under kTag, so the framework
// and the Python faces run the same code.
template <class Self, class A>
class TypedTransformation : public BuiltinTransformation {
 public:
  using Artifact = A;

  transpiler::TResult<transpiler::ErasedArtifact> forward(
      core::Model& model, const transpiler::PassContext& context) const final {
    OV_ASSIGN(auto artifact, static_cast<const Self&>(*this).apply(model, context));
    return erased_artifact(Self::kTag, encode_artifact(artifact));
  }

 protected:
  explicit TypedTransformation(std::vector<std::string> requires_keys = {},
                               std::vector<std::string> invalidates = {})
      : BuiltinTransformation(Self::kId, Self::kName, std::move(requires_keys),
                              std::move(invalidates)) {}
};

// A built-in transformation without artifact content: its backward leaves the
// solution as it is.
template <class Self>
class ContentFreeTransformation : public TypedTransformation<Self, NoArtifact> {
 public:
  static constexpr auto decode = &decode_no_artifact;
  static transpiler::TResult<core::Solution> backward(const NoArtifact&, core::Solution solution) {
    return solution;
  }

 protected:
  using TypedTransformation<Self, NoArtifact>::TypedTransformation;
};

}  // namespace ov::transform
