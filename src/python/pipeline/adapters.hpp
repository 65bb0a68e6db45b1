// The framework passes that stand for passes written in Python: each keeps
// the name and key lists its object answered once at conversion, and one
// reference to the object, whose hooks it calls when the run loop runs it.
//
// Promises:
//  - Hooks receive fresh copies: a model sharing the environment of the
//    model being transformed with an empty metadata map, and a context over
//    a copy of the visible results. A model the hook returns is copied back.
//  - Every Python failure becomes External around the core error of
//    pyerr_to_core_error, so the exception travels as the cause.
//  - Results of analyses, meta-analyses and composites are stored as the
//    Python objects themselves; a composite stores its result before its
//    artifact is encoded.
#pragma once

#include <string>
#include <vector>

#include "passes/builtin_ids.hpp"
#include "pipeline/plan.hpp"
#include "python/bind/frame.hpp"
#include "python/pipeline/analysis_results.hpp"

namespace ov::py {

// Attaches this thread to the interpreter for calls into Python code (nothing is
// acquired when it is attached already).
class Attached {
 public:
  Attached() : state_(PyGILState_Ensure()) { ++t_lock_depth; drain_deferred(); }
  ~Attached() {
    --t_lock_depth;
    if (!ending_at_exit()) PyGILState_Release(state_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  PyGILState_STATE state_;
};

using KeyVector = std::vector<std::string>;

class PyTransformationPassAdapter final : public pipeline::TransformationPass {
 public:
  PyTransformationPassAdapter(std::string name, KeyVector requires_keys, KeyVector invalidates, PyRef object);
  std::string_view id() const override { return passes::ids::kPyTransformationAdapter; }
  std::string_view name() const override { return name_; }
  pipeline::KeyList requires_() const override { return requires_keys_; }
  pipeline::KeyList invalidates() const override { return invalidates_; }
  pipeline::TResult<pipeline::ErasedArtifact> forward(core::Model& model,
                                                          const pipeline::PassContext& context) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  KeyVector requires_keys_;
  KeyVector invalidates_;
  PythonObjectHolder object_;
};

class PyAnalysisPassAdapter final : public pipeline::AnalysisPass {
 public:
  PyAnalysisPassAdapter(std::string name, KeyVector requires_keys, std::string provides, PyRef object);
  std::string_view name() const override { return name_; }
  const std::string& provides() const override { return provides_; }
  pipeline::KeyList requires_() const override { return requires_keys_; }
  pipeline::TStatus run(const core::Model& model, const pipeline::PassContext& context,
                          pipeline::AnalysisCache& cache) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  KeyVector requires_keys_;
  std::string provides_;
  PythonObjectHolder object_;
};

class PyMetaAnalysisPassAdapter final : public pipeline::MetaAnalysisPass {
 public:
  PyMetaAnalysisPassAdapter(std::string name, std::string provides, PyRef object);
  std::string_view name() const override { return name_; }
  const std::string& provides() const override { return provides_; }
  pipeline::TStatus run(std::span<const pipeline::PlanStep> rest,
                          pipeline::AnalysisCache& cache) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  std::string provides_;
  PythonObjectHolder object_;
};

class PyControlFlowPassAdapter final : public pipeline::ControlFlowPass {
 public:
  PyControlFlowPassAdapter(std::string name, KeyVector requires_keys, KeyVector invalidates, KeyVector provides,
                           PyRef object);
  std::string_view name() const override { return name_; }
  pipeline::KeyList requires_() const override { return requires_keys_; }
  pipeline::KeyList provides() const override { return provides_; }
  pipeline::KeyList invalidates() const override { return invalidates_; }
  // Unknown until the hook answers: the requirement check cannot look inside.
  std::span<const pipeline::Steps> branches() const override { return {}; }
  pipeline::TResult<pipeline::ControlFlowPlan> run(const core::Model& model,
                                                       const pipeline::PassContext& context) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  KeyVector requires_keys_;
  KeyVector invalidates_;
  KeyVector provides_;
  PythonObjectHolder object_;
};

class PyCompositePassAdapter final : public pipeline::CompositePass {
 public:
  PyCompositePassAdapter(std::string name, KeyVector requires_keys, std::string provides, KeyVector invalidates,
                         PyRef object);
  std::string_view id() const override { return passes::ids::kPyCompositeAdapter; }
  std::string_view name() const override { return name_; }
  pipeline::KeyList requires_() const override { return requires_keys_; }
  const std::string& provides() const override { return provides_; }
  pipeline::KeyList invalidates() const override { return invalidates_; }
  pipeline::TResult<pipeline::ErasedArtifact> forward(core::Model& model, const pipeline::PassContext& context,
                                                          pipeline::AnalysisCache& cache) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  KeyVector requires_keys_;
  std::string provides_;
  KeyVector invalidates_;
  PythonObjectHolder object_;
};

}  // namespace ov::py
