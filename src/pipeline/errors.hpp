// The errors of the transformation framework: TranspilerError (one per
// failing operation), BuiltinPassError (the built-in passes' own failures,
// carried boxed in TranspilerError::External), PlanFailure (a failed check or
// run, with the record written so far once the caller puts it in), and their
// conversion into the core error at the framework's boundary.
//
// Texts: every kind's display text is its template filled with its values;
// a boxed error's chain text is its text, then its source's, and so on,
// joined by " - caused by: ", where a link whose text the text so far already
// ends in is left out (a cause is shown once).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "error/core_error.hpp"
#include "error/result.hpp"
#include "fault/fault.hpp"
#include "pipeline/record.hpp"

namespace ov::pipeline {

// An error that can be boxed in TranspilerError::External: a text, the error
// it was caused by (if any) and, when it is one, the core error it holds.
class BoxedError {
 public:
  virtual ~BoxedError() = default;
  virtual std::string display() const = 0;
  virtual const BoxedError* source() const { return nullptr; }
  virtual const CoreError* as_core_error() const { return nullptr; }
};

// A core error as a boxed error. A WithCause error has its cause as source
// (and shows it in its own text too).
class CoreErrorBox final : public BoxedError {
 public:
  explicit CoreErrorBox(CoreError error);
  std::string display() const override { return error_.display(); }
  const BoxedError* source() const override { return cause_.get(); }
  const CoreError* as_core_error() const override { return &error_; }

 private:
  CoreError error_;
  std::unique_ptr<BoxedError> cause_;
};

enum class BuiltinPassErrorKind : std::uint8_t {
  Analysis = 0,
  Transformation = 1,
  Backward = 2,
  External = 3,
  Infeasible = 4,
};

// The built-in passes' error. Texts: "analysis '{name}' failed: {msg}",
// "transformation '{name}' failed: {msg}", "backward '{id}' failed: {msg}",
// "external: {chain of e}" (source: e), "model is infeasible at {location}:
// {reason}".
class BuiltinPassError final : public BoxedError {
 public:
  static BuiltinPassError analysis(std::string name, std::string msg);
  static BuiltinPassError transformation(std::string name, std::string msg);
  static BuiltinPassError backward(std::string id, std::string msg);
  static BuiltinPassError external(std::shared_ptr<const BoxedError> e);
  static BuiltinPassError infeasible(std::string location, std::string reason);

  BuiltinPassErrorKind kind() const { return kind_; }
  std::string display() const override;
  const BoxedError* source() const override { return boxed_.get(); }
  // The kind and its fields by name: Analysis { name: "a", msg: "m" }.
  std::string debug() const;

 private:
  BuiltinPassError(BuiltinPassErrorKind kind, std::string first, std::string second)
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}
  BuiltinPassErrorKind kind_;
  std::string first_;
  std::string second_;
  std::shared_ptr<const BoxedError> boxed_;
};

enum class TranspilerErrorKind : std::uint8_t {
  MissingAnalysis = 0,
  MismatchedAnalysisType = 1,
  UnsatisfiedRequirement = 2,
  UnregisteredBackward = 3,
  ArtifactTypeMismatch = 4,
  QueryFailed = 5,
  External = 6,
  ModelInfeasible = 7,
  PlanTooDeep = 8,
  RecordTooDeep = 9,
  StackExhausted = 10,
  ClassRefused = 11,
};

class TranspilerError {
 public:
  // "missing analysis pass '{key}'"
  static TranspilerError missing_analysis(std::string key);
  // "mismatched analysis pass type '{type_name}' for key '{key}'"
  static TranspilerError mismatched_analysis_type(std::string key, std::string type_name);
  // "pass '{pass_name}' requires '{key}' to be satisfied first"
  static TranspilerError unsatisfied_requirement(std::string pass_name, std::string key);
  // "unregistered pass for backwards '{pass_id}'"
  static TranspilerError unregistered_backward(std::string pass_id);
  // "artifact type mismatch: expected '{expected}', found '{found}'"
  static TranspilerError artifact_type_mismatch(std::string expected, std::string found);
  // "query failed: {reason}" or "query failed: {reason} for '{query}'"
  static TranspilerError query_failed(std::string reason, std::optional<std::string> query);
  // "external: {chain text of e}"
  static TranspilerError external(std::shared_ptr<const BoxedError> e);
  static TranspilerError external(CoreError e);
  static TranspilerError external(BuiltinPassError e);
  // "model is infeasible at {location}: {reason}"
  static TranspilerError model_infeasible(std::string location, std::string reason);
  // The refusals of nesting past kMaxRecordDepth, counted as users build
  // plans (kMaxNestedLevels below a manager's own steps): "pipelines and
  // if-else passes nest deeper than 99 levels" and "transformation record
  // nests pipelines and if-else passes deeper than 99 levels". Every place
  // that enforces the bound takes its text from these, the record decoder too.
  static TranspilerError plan_too_deep();
  static TranspilerError record_too_deep();
  // The refusal to go deeper on a thread whose stack is running low (a
  // limit a user meets, as the nesting bound is): "too little stack left on
  // this thread to {doing}", `doing` one of the texts below.
  static TranspilerError stack_exhausted(std::string_view doing);
  static constexpr std::string_view kCheckDeeper = "check the plan deeper";
  static constexpr std::string_view kRunDeeper = "run the plan deeper";
  static constexpr std::string_view kMapBackDeeper = "map back through the record deeper";
  static constexpr std::string_view kCallPythonCode = "call a pass's Python code";
  static constexpr std::string_view kAskCondition = "ask an if-else pass's condition";
  // A record naming, as its pass or as its artifact's class, a class that is
  // not one (outside input, refused before anything of it is called):
  // "artifact names no pass class: {module}.{qualname}", and "artifact" for
  // "pass".
  static TranspilerError not_a_pass_class(std::string_view module, std::string_view qualname);
  static TranspilerError not_an_artifact_class(std::string_view module, std::string_view qualname);

  TranspilerErrorKind kind() const { return kind_; }
  // The first and second carried text, in the order of the constructor.
  const std::string& first() const { return first_; }
  const std::string& second() const { return second_; }
  const std::optional<std::string>& query() const { return query_; }
  // External's boxed error; null for the other kinds.
  const std::shared_ptr<const BoxedError>& boxed() const { return boxed_; }

  std::string display() const;

 private:
  TranspilerError(TranspilerErrorKind kind, std::string first, std::string second)
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}
  TranspilerErrorKind kind_;
  std::string first_;
  std::string second_;
  std::optional<std::string> query_;
  std::shared_ptr<const BoxedError> boxed_;
};

// A value or exactly one TranspilerError.
template <typename T>
using TResult = BasicResult<T, TranspilerError>;

using TStatus = TResult<Unit>;

// A failed requirement check or run. The check and the run loop leave the
// record absent; the caller that owns the record being written puts it in.
struct PlanFailure {
  TranspilerError error;
  std::optional<TransformationRecord> record;
};

// Success, or a failed check or run.
using PlanStatus = std::optional<PlanFailure>;

// The text of `error`, then of each source in turn, joined by " - caused by: ";
// a source whose text the text so far already ends in is left out.
std::string error_chain_text(const BoxedError& error);

// `core`, given the cause of the first core error in `error`'s chain when that
// one is WithCause (the result is then WithCause{core, that cause}).
CoreError attach_external_cause(CoreError core, const BoxedError& error);

// The core error a framework failure becomes at the boundary: External as
// Transformation with the boxed error's chain text (and its cause attached),
// ModelInfeasible as Infeasible, the rest as Transformation with their text.
CoreError transpiler_error_into_core_error(TranspilerError error);
// The same, with the failure's record (when present, empty or not) carried
// in the core error.
CoreError transpiler_error_into_core_error_with_record(PlanFailure failure);

// A record in the erased form a core error carries.
std::shared_ptr<ErasedRecord> erase_record(TransformationRecord record);
// The record held by an erased handle, or null when it holds something else.
const TransformationRecord* erased_record_value(const ErasedRecord& erased);

}  // namespace ov::pipeline
