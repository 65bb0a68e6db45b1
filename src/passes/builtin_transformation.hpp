// What the built-in transformations share: a fixed id and name, the key
// lists they were built with, the gear text, the conversion of the
// serializer's failures into framework errors (always External), and the
// shape every built-in pass has (TypedTransformation): the row that
// passes/builtin_passes.hpp lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "core/solution.hpp"
#include "pipeline/plan.hpp"
#include "serializer/envelope.hpp"

namespace ov::passes {

class BuiltinTransformation : public pipeline::TransformationPass {
 public:
  BuiltinTransformation(std::string_view id, std::string_view name,
                        std::vector<std::string> requires_keys = {},
                        std::vector<std::string> invalidates = {})
      : id_(id), name_(name), requires_keys_(std::move(requires_keys)),
        invalidates_(std::move(invalidates)) {}

  std::string_view id() const final { return id_; }
  std::string_view name() const final { return name_; }
  pipeline::KeyList requires_() const final { return requires_keys_; }
  pipeline::KeyList invalidates() const final { return invalidates_; }
  std::string fmt() const final {
    return pipeline::pass_text(pipeline::kTransformationGlyph, name_);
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
class IoErrorBox final : public pipeline::BoxedError {
 public:
  explicit IoErrorBox(ser::IoError error) : error_(std::move(error)) {}
  std::string display() const override { return error_.message; }

 private:
  ser::IoError error_;
};

// A read artifact, or its failure as External.
template <typename T>
pipeline::TResult<T> artifact_or_error(ser::ReadResult<T> read) {
  if (read.ok()) return std::move(read).value();
  if (read.error().is_io_error()) {
    return pipeline::TranspilerError::external(
        std::make_shared<const IoErrorBox>(read.error().io_error()));
  }
  return pipeline::TranspilerError::external(read.error().core_error());
}

// The ErasedArtifact of an encoded artifact, or the encoder's failure as
// External.
inline pipeline::TResult<pipeline::ErasedArtifact> erased_artifact(
    std::string_view tag, Result<ser::Bytes> encoded) {
  if (!encoded.ok()) return pipeline::TranspilerError::external(std::move(encoded).error());
  return pipeline::ErasedArtifact{std::string(tag), std::move(encoded).value()};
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

  pipeline::TResult<pipeline::ErasedArtifact> forward(
      core::Model& model, const pipeline::PassContext& context) const final {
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
  static pipeline::TResult<core::Solution> backward(const NoArtifact&, core::Solution solution) {
    return solution;
  }

 protected:
  using TypedTransformation<Self, NoArtifact>::TypedTransformation;
};

}  // namespace ov::passes
