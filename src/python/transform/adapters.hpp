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

#include "python/bind/frame.hpp"
#include "python/transform/analysis_results.hpp"
#include "transform/builtin_ids.hpp"
#include "transpiler/plan.hpp"

namespace ov::py {

// Attaches this thread to the interpreter for calls into Python code (nothing is
// acquired when it is attached already).
class Attached {
 public:
  Attached() : state_(PyGILState_Ensure()) { ++t_lock_depth; drain_deferred(); }
  ~Attached() {
    --t_lock_depth;
    PyGILState_Release(state_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  PyGILState_STATE state_;
};

using KeyVector = std::vector<std::string>;

class PyTransformationPassAdapter final : public transpiler::TransformationPass {
 public:
  PyTransformationPassAdapter(std::string name, KeyVector requires_keys, KeyVector invalidates, PyRef object);
  std::string_view id() const override { return transform::ids::kPyTransformationAdapter; }
  std::string_view name() const override { return name_; }
  transpiler::KeyList requires_() const override { return requires_keys_; }
  transpiler::KeyList invalidates() const override { return invalidates_; }
  transpiler::TResult<transpiler::ErasedArtifact> forward(core::Model& model,
                                                          const transpiler::PassContext& context) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  KeyVector requires_keys_;
  KeyVector invalidates_;
  PythonObjectHolder object_;
};

class PyAnalysisPassAdapter final : public transpiler::AnalysisPass {
 public:
  PyAnalysisPassAdapter(std::string name, KeyVector requires_keys, std::string provides, PyRef object);
  std::string_view name() const override { return name_; }
  const std::string& provides() const override { return provides_; }
  transpiler::KeyList requires_() const override { return requires_keys_; }
  transpiler::TStatus run(const core::Model& model, const transpiler::PassContext& context,
                          transpiler::AnalysisCache& cache) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  KeyVector requires_keys_;
  std::string provides_;
  PythonObjectHolder object_;
};

class PyMetaAnalysisPassAdapter final : public transpiler::MetaAnalysisPass {
 public:
  PyMetaAnalysisPassAdapter(std::string name, std::string provides, PyRef object);
  std::string_view name() const override { return name_; }
  const std::string& provides() const override { return provides_; }
  transpiler::TStatus run(std::span<const transpiler::PlanStep> rest,
                          transpiler::AnalysisCache& cache) const override;
  std::string fmt() const override;
  PyObject* object() const { return object_.get(); }
  const PythonObjectHolder& holder() const { return object_; }

 private:
  std::string name_;
  std::string provides_;
  PythonObjectHolder object_;
};

class PyControlFlowPassAdapter final : public transpiler::ControlFlowPass {
 public:
  PyControlFlowPassAdapter(std::string name, KeyVector requires_keys, KeyVector invalidates, KeyVector provides,
                           PyRef object);
  std::string_view name() const override { return name_; }
  transpiler::KeyList requires_() const override { return requires_keys_; }
  transpiler::KeyList provides() const override { return provides_; }
  transpiler::KeyList invalidates() const override { return invalidates_; }
  // Unknown until the hook answers: the requirement check cannot look inside.
  std::span<const transpiler::Steps> branches() const override { return {}; }
  transpiler::TResult<transpiler::ControlFlowPlan> run(const core::Model& model,
                                                       const transpiler::PassContext& context) const override;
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

class PyCompositePassAdapter final : public transpiler::CompositePass {
 public:
  PyCompositePassAdapter(std::string name, KeyVector requires_keys, std::string provides, KeyVector invalidates,
                         PyRef object);
  std::string_view id() const override { return transform::ids::kPyCompositeAdapter; }
  std::string_view name() const override { return name_; }
  transpiler::KeyList requires_() const override { return requires_keys_; }
  const std::string& provides() const override { return provides_; }
  transpiler::KeyList invalidates() const override { return invalidates_; }
  transpiler::TResult<transpiler::ErasedArtifact> forward(core::Model& model, const transpiler::PassContext& context,
                                                          transpiler::AnalysisCache& cache) const override;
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
