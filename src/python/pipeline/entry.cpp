/*
 * Shows the entries of a transformation record to Python as six subclasses of PyPassEntry, one for
 * each PassEntryKind. Each subclass has its own constructor, getters, `__qualname__` and
 * `__match_args__` for pattern matching. entry_object picks the subclass from the entry's kind, so
 * an entry made in C++ comes back as the matching Python class. The subclasses are also class
 * attributes of the base, and str() of any entry goes through entry_text. Erased artifacts get
 * read-only getters for their tag and their bytes.
 */
#include "python/pipeline/entry.hpp"

#include <string>

#include "python/pipeline/record.hpp"

namespace ov::py {

using pipeline::PassEntry;
using pipeline::PassEntryKind;

namespace {

PyTypeObject* entry_base() { return PyPassEntry::type(); }

struct TransformEntry : Class<TransformEntry, PassEntry> {
  static constexpr ClassInfo info{.name = "Transform",
                                  .doc = "Transform(pass_id, pass_name, artifact)\n--\n\nA transformation pass entry",
                                  .base = &entry_base};
};
struct AnalysisEntry : Class<AnalysisEntry, PassEntry> {
  static constexpr ClassInfo info{
      .name = "Analysis", .doc = "Analysis(pass_name)\n--\n\nAn analysis pass (no artifact, not reversed)", .base = &entry_base};
};
struct MetaAnalysisEntry : Class<MetaAnalysisEntry, PassEntry> {
  static constexpr ClassInfo info{.name = "MetaAnalysis",
                                  .doc = "MetaAnalysis(pass_name)\n--\n\nA meta-analysis pass (no artifact, not reversed)",
                                  .base = &entry_base};
};
struct PipelineEntry : Class<PipelineEntry, PassEntry> {
  static constexpr ClassInfo info{
      .name = "Pipeline", .doc = "Pipeline(name, record)\n--\n\nA nested sub-pipeline", .base = &entry_base};
};
struct ControlFlowEntry : Class<ControlFlowEntry, PassEntry> {
  static constexpr ClassInfo info{
      .name = "ControlFlow",
      .doc = "ControlFlow(pass_name, name, record)\n--\n\nA nested sub-pipeline originating from a ControlFlow",
      .base = &entry_base};
};
struct CompositeEntry : Class<CompositeEntry, PassEntry> {
  static constexpr ClassInfo info{
      .name = "Composite", .doc = "Composite(pass_id, pass_name, artifact)\n--\n\n", .base = &entry_base};
};

// Maps each kind to its Python subclass. entry_object relies on this to build instances.
PyTypeObject* variant_type(PassEntryKind kind) {
  switch (kind) {
    case PassEntryKind::Transform: return TransformEntry::type();
    case PassEntryKind::Analysis: return AnalysisEntry::type();
    case PassEntryKind::MetaAnalysis: return MetaAnalysisEntry::type();
    case PassEntryKind::Pipeline: return PipelineEntry::type();
    case PassEntryKind::ControlFlow: return ControlFlowEntry::type();
    case PassEntryKind::Composite: return CompositeEntry::type();
  }
  // Reached only by a value outside the enum, which is given the Analysis class.
  return AnalysisEntry::type();
}

// The kind's word and the one field the text shows, unquoted.
std::string entry_text(const PassEntry& e) {
  // A pipeline entry shows its `name`, and every other kind shows `pass_name`. For example, a
  // pipeline entry named "inner" prints as "PipelineEntry(inner)". The word used ends in "Entry",
  // unlike the Python class names.
  switch (e.kind) {
    case PassEntryKind::Transform: return "TransformEntry(" + e.pass_name + ")";
    case PassEntryKind::Analysis: return "AnalysisEntry(" + e.pass_name + ")";
    case PassEntryKind::MetaAnalysis: return "MetaAnalysisEntry(" + e.pass_name + ")";
    case PassEntryKind::Pipeline: return "PipelineEntry(" + e.name + ")";
    case PassEntryKind::ControlFlow: return "ControlFlowEntry(" + e.pass_name + ")";
    case PassEntryKind::Composite: return "CompositeEntry(" + e.pass_name + ")";
  }
  // Reached only by a value outside the enum.
  return {};
}

std::string pass_id(const PassEntry& e) { return e.pass_id; }
std::string pass_name(const PassEntry& e) { return e.pass_name; }
std::string name(const PassEntry& e) { return e.name; }
// Each read builds a new Python object from the entry's artifact; `record` below does the same
// with the entry's record.
PyResult<PyRef> artifact(const PassEntry& e) { return PyErasedArtifact::create(e.artifact); }
PyResult<PyRef> record(const PassEntry& e) { return PyTransformationRecord::create(e.record); }

PassEntry new_transform(std::string id, std::string name, ArtifactArg a) {
  return PassEntry::transform(std::move(id), std::move(name), std::move(a.value));
}
PassEntry new_analysis(std::string name) { return PassEntry::analysis(std::move(name)); }
PassEntry new_meta_analysis(std::string name) { return PassEntry::meta_analysis(std::move(name)); }
PassEntry new_pipeline(std::string name, RecordArg r) { return PassEntry::pipeline(std::move(name), std::move(r.value)); }
PassEntry new_control_flow(std::string pass_name, std::string name, RecordArg r) {
  return PassEntry::control_flow(std::move(pass_name), std::move(name), std::move(r.value));
}
PassEntry new_composite(std::string id, std::string name, ArtifactArg a) {
  return PassEntry::composite(std::move(id), std::move(name), std::move(a.value));
}

// The format has one 's' for each name: three names give "(sss)", which builds a tuple of three
// str objects.
template <class... Names>
PyResult<PyRef> names_tuple(Names... names) {
  PyRef tuple = PyRef::steal(Py_BuildValue(("(" + std::string(sizeof...(Names), 's') + ")").c_str(), names...));
  if (!tuple) return PyErr::fetch();
  return tuple;
}

template <class V>
PyResult<PyRef> type_object() {
  // Py_NewRef adds the reference that steal then takes over, so the type's own count stays
  // balanced.
  return PyRef::steal(Py_NewRef(reinterpret_cast<PyObject*>(V::type())));
}

using B = Members<PyPassEntry>;
// str() for every subclass comes from this base slot, and the six classes are reached as
// PyPassEntry.Transform and so on.
const Items<PyPassEntry> kBaseItems{
    B::unary<Py_tp_str, &entry_text>(),
    B::class_attr<&type_object<TransformEntry>>("Transform"),
    B::class_attr<&type_object<AnalysisEntry>>("Analysis"),
    B::class_attr<&type_object<MetaAnalysisEntry>>("MetaAnalysis"),
    B::class_attr<&type_object<PipelineEntry>>("Pipeline"),
    B::class_attr<&type_object<ControlFlowEntry>>("ControlFlow"),
    B::class_attr<&type_object<CompositeEntry>>("Composite"),
};

// These dotted names make the subclasses print as nested in PyPassEntry, though each is registered
// under its short name.
const char* q_transform() { return "PyPassEntry.Transform"; }
const char* q_analysis() { return "PyPassEntry.Analysis"; }
const char* q_meta() { return "PyPassEntry.MetaAnalysis"; }
const char* q_pipeline() { return "PyPassEntry.Pipeline"; }
const char* q_control_flow() { return "PyPassEntry.ControlFlow"; }
const char* q_composite() { return "PyPassEntry.Composite"; }

// Each tuple lists the fields in the constructor's order, so positional patterns bind them in that
// order. Transform and Composite share one tuple, and Analysis and MetaAnalysis share another.
PyResult<PyRef> artifact_fields() { return names_tuple("pass_id", "pass_name", "artifact"); }
PyResult<PyRef> name_only() { return names_tuple("pass_name"); }
PyResult<PyRef> pipeline_fields() { return names_tuple("name", "record"); }
PyResult<PyRef> control_flow_fields() { return names_tuple("pass_name", "name", "record"); }

using T = Members<TransformEntry>;
// For example, `case PyPassEntry.Transform(i, n, a)` binds pass_id, pass_name and artifact in that
// order.
const Items<TransformEntry> kTransformItems{
    T::constructor<"__new__(pass_id, pass_name, artifact)", &new_transform>(),
    T::class_attr<&q_transform>("__qualname__"),
    T::class_attr<&artifact_fields>("__match_args__"),
    T::getter<&pass_id>("pass_id"),
    T::getter<&pass_name>("pass_name"),
    T::getter<&artifact>("artifact"),
};

using A = Members<AnalysisEntry>;
const Items<AnalysisEntry> kAnalysisItems{
    A::constructor<"__new__(pass_name)", &new_analysis>(),
    A::class_attr<&q_analysis>("__qualname__"),
    A::class_attr<&name_only>("__match_args__"),
    A::getter<&pass_name>("pass_name"),
};

using MA = Members<MetaAnalysisEntry>;
const Items<MetaAnalysisEntry> kMetaItems{
    MA::constructor<"__new__(pass_name)", &new_meta_analysis>(),
    MA::class_attr<&q_meta>("__qualname__"),
    MA::class_attr<&name_only>("__match_args__"),
    MA::getter<&pass_name>("pass_name"),
};

using P = Members<PipelineEntry>;
const Items<PipelineEntry> kPipelineItems{
    P::constructor<"__new__(name, record)", &new_pipeline>(),
    P::class_attr<&q_pipeline>("__qualname__"),
    P::class_attr<&pipeline_fields>("__match_args__"),
    P::getter<&name>("name"),
    P::getter<&record>("record"),
};

using CF = Members<ControlFlowEntry>;
const Items<ControlFlowEntry> kControlFlowItems{
    CF::constructor<"__new__(pass_name, name, record)", &new_control_flow>(),
    CF::class_attr<&q_control_flow>("__qualname__"),
    CF::class_attr<&control_flow_fields>("__match_args__"),
    CF::getter<&pass_name>("pass_name"),
    CF::getter<&name>("name"),
    CF::getter<&record>("record"),
};

using C = Members<CompositeEntry>;
const Items<CompositeEntry> kCompositeItems{
    C::constructor<"__new__(pass_id, pass_name, artifact)", &new_composite>(),
    C::class_attr<&q_composite>("__qualname__"),
    C::class_attr<&artifact_fields>("__match_args__"),
    C::getter<&pass_id>("pass_id"),
    C::getter<&pass_name>("pass_name"),
    C::getter<&artifact>("artifact"),
};

std::string type_tag(const pipeline::ErasedArtifact& a) { return a.type_tag; }

// The payload is copied into a new bytes object on every read.
PyResult<PyRef> data(const pipeline::ErasedArtifact& a) {
  PyRef out = PyRef::steal(
      PyBytes_FromStringAndSize(reinterpret_cast<const char*>(a.data.data()), static_cast<Py_ssize_t>(a.data.size())));
  if (!out) return PyErr::fetch();
  return out;
}

using EA = Members<PyErasedArtifact>;
const Items<PyErasedArtifact> kArtifactItems{
    EA::getter<&type_tag>("type_tag", "Artifact type identifier used for downcasting during restoration."),
    EA::getter<&data>("data", "Serialized artifact payload."),
};

}  // namespace

// The entry is moved into an instance of the subclass chosen by its kind.
PyResult<PyRef> entry_object(PassEntry entry) { return new_instance<PassEntry>(variant_type(entry.kind), std::move(entry)); }

// A non-artifact is the type mismatch naming "PyErasedArtifact". Otherwise the payload is copied
// under a shared borrow, and a refused borrow becomes a RuntimeError.
PyResult<ArtifactArg> FromPy<ArtifactArg>::convert(PyObject* obj) {
  if (!PyErasedArtifact::check(obj)) return not_an_instance(obj, "PyErasedArtifact");
  BorrowGuard<Borrow::Shared> guard;
  if (!BorrowGuard<Borrow::Shared>::take(PyErasedArtifact::borrow_flag(obj), guard)) {
    return runtime_error(BorrowGuard<Borrow::Shared>::refusal());
  }
  return ArtifactArg{PyErasedArtifact::payload(obj)};
}

}  // namespace ov::py
