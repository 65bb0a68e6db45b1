/*
 * Builds the framework's error values, formats their texts, and converts them into core errors at
 * the framework's boundary. Each factory stores a kind and up to two texts, and display or debug
 * switch on the kind to fill a template from them; External kinds instead hold a boxed error,
 * whose chain of sources error_chain_text walks. CoreErrorBox exposes a WithCause core error's
 * cause as its source through CauseBox, and attach_external_cause carries such a cause over into
 * the core error that into_core builds. Transformation records ride in core errors through a
 * type-erased handle that erased_record_value checks by typeid before casting back.
 */
#include "pipeline/errors.hpp"

namespace ov::pipeline {

namespace {

// A WithCause error's cause seen as a boxed error.
class CauseBox final : public BoxedError {
 public:
  // Holds the cause by shared ownership. It keeps the default null source, so the chain ends at
  // this link.
  explicit CauseBox(std::shared_ptr<const ErrorCause> cause) : cause_(std::move(cause)) {}
  std::string display() const override { return cause_->display(); }

 private:
  std::shared_ptr<const ErrorCause> cause_;
};

// Wraps the text in single quotes without escaping anything inside: quoted("a") gives 'a', and a
// quote inside the text is kept as it is.
std::string quoted(std::string_view a) {
  std::string out;
  out.reserve(a.size() + 2);
  out += '\'';
  out += a;
  out += '\'';
  return out;
}

}  // namespace

// Only a WithCause error with a non-null cause gets a source; any other core error ends its chain
// at this box. The cause's text also shows in the error's own display, and error_chain_text leaves
// that repeat out.
CoreErrorBox::CoreErrorBox(CoreError error) : error_(std::move(error)) {
  if (error_.kind() == ErrorKind::WithCause && error_.cause()) {
    cause_ = std::make_unique<CauseBox>(error_.cause());
  }
}

BuiltinPassError BuiltinPassError::analysis(std::string name, std::string msg) {
  return {BuiltinPassErrorKind::Analysis, std::move(name), std::move(msg)};
}
BuiltinPassError BuiltinPassError::transformation(std::string name, std::string msg) {
  return {BuiltinPassErrorKind::Transformation, std::move(name), std::move(msg)};
}
BuiltinPassError BuiltinPassError::backward(std::string id, std::string msg) {
  return {BuiltinPassErrorKind::Backward, std::move(id), std::move(msg)};
}
// display and debug read *boxed_ without a check, so a null box is refused here. The two texts
// stay empty for this kind.
BuiltinPassError BuiltinPassError::external(std::shared_ptr<const BoxedError> e) {
  if (!e) fault("a built-in pass error boxed nothing");
  BuiltinPassError b{BuiltinPassErrorKind::External, {}, {}};
  b.boxed_ = std::move(e);
  return b;
}
BuiltinPassError BuiltinPassError::infeasible(std::string location, std::string reason) {
  return {BuiltinPassErrorKind::Infeasible, std::move(location), std::move(reason)};
}

// Example: analysis("a", "m") shows as analysis 'a' failed: m. Infeasible leaves its location
// unquoted.
std::string BuiltinPassError::display() const {
  switch (kind_) {
    case BuiltinPassErrorKind::Analysis:
      return "analysis " + quoted(first_) + " failed: " + second_;
    case BuiltinPassErrorKind::Transformation:
      return "transformation " + quoted(first_) + " failed: " + second_;
    case BuiltinPassErrorKind::Backward:
      return "backward " + quoted(first_) + " failed: " + second_;
    case BuiltinPassErrorKind::External:
      return "external: " + error_chain_text(*boxed_);
    case BuiltinPassErrorKind::Infeasible:
      return "model is infeasible at " + first_ + ": " + second_;
  }
  // Reached only by a kind value outside the enumerators, which yields an empty text.
  return {};
}

// Both texts pass through debug_quote. External shows its chain text, quoted, under the key e.
std::string BuiltinPassError::debug() const {
  auto two = [&](const char* kind, const char* a, const char* b) {
    return std::string(kind) + " { " + a + ": " + debug_quote(first_) + ", " + b + ": " +
           debug_quote(second_) + " }";
  };
  switch (kind_) {
    case BuiltinPassErrorKind::Analysis:
      return two("Analysis", "name", "msg");
    case BuiltinPassErrorKind::Transformation:
      return two("Transformation", "name", "msg");
    case BuiltinPassErrorKind::Backward:
      return two("Backward", "id", "msg");
    case BuiltinPassErrorKind::External:
      return "External { e: " + debug_quote(error_chain_text(*boxed_)) + " }";
    case BuiltinPassErrorKind::Infeasible:
      return two("Infeasible", "location", "reason");
  }
  return {};
}

TranspilerError TranspilerError::missing_analysis(std::string key) {
  return {TranspilerErrorKind::MissingAnalysis, std::move(key), {}};
}
TranspilerError TranspilerError::mismatched_analysis_type(std::string key, std::string type_name) {
  return {TranspilerErrorKind::MismatchedAnalysisType, std::move(key), std::move(type_name)};
}
TranspilerError TranspilerError::unsatisfied_requirement(std::string pass_name, std::string key) {
  return {TranspilerErrorKind::UnsatisfiedRequirement, std::move(pass_name), std::move(key)};
}
TranspilerError TranspilerError::unregistered_backward(std::string pass_id) {
  return {TranspilerErrorKind::UnregisteredBackward, std::move(pass_id), {}};
}
TranspilerError TranspilerError::artifact_type_mismatch(std::string expected, std::string found) {
  return {TranspilerErrorKind::ArtifactTypeMismatch, std::move(expected), std::move(found)};
}
TranspilerError TranspilerError::query_failed(std::string reason,
                                              std::optional<std::string> query) {
  // The constructor takes only two texts, so the optional query is set afterwards and the second
  // text stays empty.
  TranspilerError e{TranspilerErrorKind::QueryFailed, std::move(reason), {}};
  e.query_ = std::move(query);
  return e;
}
TranspilerError TranspilerError::external(std::shared_ptr<const BoxedError> boxed) {
  // display and into_core dereference the box without a check, so a null one is refused at
  // creation.
  if (!boxed) fault("a framework error boxed nothing");
  TranspilerError e{TranspilerErrorKind::External, {}, {}};
  e.boxed_ = std::move(boxed);
  return e;
}
TranspilerError TranspilerError::external(CoreError error) {
  return external(std::make_shared<const CoreErrorBox>(std::move(error)));
}
// The BuiltinPassError is boxed whole, so its own boxed cause stays reachable as the next link of
// the chain.
TranspilerError TranspilerError::external(BuiltinPassError error) {
  return external(std::make_shared<const BuiltinPassError>(std::move(error)));
}
TranspilerError TranspilerError::model_infeasible(std::string location, std::string reason) {
  return {TranspilerErrorKind::ModelInfeasible, std::move(location), std::move(reason)};
}
TranspilerError TranspilerError::plan_too_deep() { return {TranspilerErrorKind::PlanTooDeep, {}, {}}; }
TranspilerError TranspilerError::record_too_deep() { return {TranspilerErrorKind::RecordTooDeep, {}, {}}; }
TranspilerError TranspilerError::stack_exhausted(std::string_view doing) {
  return {TranspilerErrorKind::StackExhausted, std::string(doing), {}};
}
// ClassRefused keeps the kind of class expected as the first text and the dotted name as the
// second: module m and qualname Q give "artifact names no pass class: m.Q".
TranspilerError TranspilerError::not_a_pass_class(std::string_view module, std::string_view qualname) {
  return {TranspilerErrorKind::ClassRefused, "pass", std::string(module) + "." + std::string(qualname)};
}
TranspilerError TranspilerError::not_an_artifact_class(std::string_view module, std::string_view qualname) {
  return {TranspilerErrorKind::ClassRefused, "artifact", std::string(module) + "." + std::string(qualname)};
}

std::string TranspilerError::display() const {
  switch (kind_) {
    case TranspilerErrorKind::MissingAnalysis:
      return "missing analysis pass " + quoted(first_);
    case TranspilerErrorKind::MismatchedAnalysisType:
      // Shows the type name, stored second, before the key, stored first.
      return "mismatched analysis pass type " + quoted(second_) + " for key " + quoted(first_);
    case TranspilerErrorKind::UnsatisfiedRequirement:
      return "pass " + quoted(first_) + " requires " + quoted(second_) + " to be satisfied first";
    case TranspilerErrorKind::UnregisteredBackward:
      return "unregistered pass for backwards " + quoted(first_);
    case TranspilerErrorKind::ArtifactTypeMismatch:
      return "artifact type mismatch: expected " + quoted(first_) + ", found " + quoted(second_);
    case TranspilerErrorKind::QueryFailed:
      return query_ ? "query failed: " + first_ + " for " + quoted(*query_)
                    : "query failed: " + first_;
    case TranspilerErrorKind::External:
      return "external: " + error_chain_text(*boxed_);
    case TranspilerErrorKind::ModelInfeasible:
      return "model is infeasible at " + first_ + ": " + second_;
    case TranspilerErrorKind::PlanTooDeep:
      return "pipelines and if-else passes nest deeper than " + std::to_string(kMaxNestedLevels) + " levels";
    case TranspilerErrorKind::RecordTooDeep:
      return "transformation record nests pipelines and if-else passes deeper than " +
             std::to_string(kMaxNestedLevels) + " levels";
    case TranspilerErrorKind::StackExhausted:
      return "too little stack left on this thread to " + first_;
    case TranspilerErrorKind::ClassRefused:
      return "artifact names no " + first_ + " class: " + second_;
  }
  return {};
}

// Each source is compared with everything gathered so far, not only with the previous link. If the
// box shows "load failed: disk" and its source shows "disk", the text stays "load failed: disk". A
// further source showing "io" makes it "load failed: disk - caused by: io".
std::string error_chain_text(const BoxedError& error) {
  std::string out = error.display();
  for (const BoxedError* link = error.source(); link != nullptr; link = link->source()) {
    // A text that already ends in its cause (a WithCause core error, an
    // external box) shows that cause once: repeating it would double the
    // text at every level of nesting.
    std::string text = link->display();
    if (out.ends_with(text)) continue;
    out += " - caused by: ";
    out += text;
  }
  return out;
}

// Links that hold no core error are passed over. The first one that does decides alone, so a core
// error that is not WithCause returns `core` unchanged even when a deeper link carries a cause.
CoreError attach_external_cause(CoreError core, const BoxedError& error) {
  for (const BoxedError* link = &error; link != nullptr; link = link->source()) {
    const CoreError* found = link->as_core_error();
    if (found == nullptr) continue;
    if (found->kind() == ErrorKind::WithCause) {
      return CoreError::with_cause(std::move(core), found->cause());
    }
    return core;
  }
  return core;
}

namespace {

// External becomes Transformation carrying only the chain text, without the "external: " prefix
// its display would add. ModelInfeasible keeps location and reason apart. Every other kind becomes
// Transformation with its display text.
CoreError into_core(TranspilerError error, std::shared_ptr<ErasedRecord> record) {
  switch (error.kind()) {
    case TranspilerErrorKind::External: {
      const BoxedError& boxed = *error.boxed();
      CoreError core = CoreError::transformation(error_chain_text(boxed), std::move(record));
      return attach_external_cause(std::move(core), boxed);
    }
    case TranspilerErrorKind::ModelInfeasible:
      return CoreError::infeasible(error.first(), error.second(), std::move(record));
    default:
      return CoreError::transformation(error.display(), std::move(record));
  }
}

}  // namespace

CoreError transpiler_error_into_core_error(TranspilerError error) {
  return into_core(std::move(error), nullptr);
}

CoreError transpiler_error_into_core_error_with_record(PlanFailure failure) {
  std::shared_ptr<ErasedRecord> record;
  // An absent record leaves the handle null, while a present one is erased even when it has no
  // entries.
  if (failure.record) record = erase_record(std::move(*failure.record));
  return into_core(std::move(failure.error), std::move(record));
}

// The typeid stored beside the pointer is what erased_record_value checks before casting back.
std::shared_ptr<ErasedRecord> erase_record(TransformationRecord record) {
  auto erased = std::make_shared<ErasedRecord>();
  erased->ptr = std::make_shared<const TransformationRecord>(std::move(record));
  erased->type = &typeid(TransformationRecord);
  return erased;
}

const TransformationRecord* erased_record_value(const ErasedRecord& erased) {
  // A handle with no type, or a type other than TransformationRecord, yields null. The returned
  // pointer is valid only while erased.ptr holds the record.
  if (erased.type == nullptr || *erased.type != typeid(TransformationRecord)) return nullptr;
  return static_cast<const TransformationRecord*>(erased.ptr.get());
}

}  // namespace ov::pipeline
