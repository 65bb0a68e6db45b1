/*
 * Binds the BQM translator's two static methods. `to_ov` checks the five NumPy arrays and reads
 * them in place. It hands the spans to build_bqm_model and shares the built model. `from_ov` runs
 * extract_bqm under the model's read lock and packs its parts into a seven-item tuple. Array views
 * are taken only in the body, after every argument has been converted, and the spans are used
 * while the arguments still hold their arrays.
 */
#include "python/formats/bqm.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/qubo/bqm.hpp"
#include "python/formats/qubo_arrays.hpp"
#include "python/model/py_model.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sequence.hpp"

namespace ov::py {

namespace {

PyResult<ModelHandles> bqm_to_ov(std::vector<std::string> vars, core::Vtype vtype, double offset,
                                 F64Array1 linears, U64Array1 linear_indices, F64Array1 quads,
                                 U64Array1 quads_rows, U64Array1 quads_cols,
                                 std::optional<std::string> name) {
  // Each view is taken again here because a later argument's conversion may have run Python code
  // that changed an earlier array. An array that no longer fits raises the converter's TypeError.
  OV_ASSIGN(auto lv, linears.view());
  OV_ASSIGN(auto li, linear_indices.view());
  OV_ASSIGN(auto qv, quads.view());
  OV_ASSIGN(auto qr, quads_rows.view());
  OV_ASSIGN(auto qc, quads_cols.view());
  // Lengths are compared before any contiguity check. So an array that is both misaligned and of
  // the wrong length reports the length ValueError.
  if (auto text = formats::bqm_length_error(lv.size(), li.size(), qv.size(), qr.size(), qc.size())) {
    return value_error(std::move(*text));
  }
  // Contiguity is checked in this order: linear_indices, linears, quads, quads_rows, quads_cols.
  // The first array that fails raises.
  OV_ASSIGN(auto lin_indices, elements<std::uint64_t>(li));
  OV_ASSIGN(auto lin, elements<double>(lv));
  OV_ASSIGN(auto quad, elements<double>(qv));
  OV_ASSIGN(auto rows, elements<std::uint64_t>(qr));
  OV_ASSIGN(auto cols, elements<std::uint64_t>(qc));
  auto model =
      formats::build_bqm_model(vars, vtype, offset, lin, lin_indices, quad, rows, cols, std::move(name));
  if (!model) return error_to_pyerr(std::move(model).error());
  return share_model(std::move(*model));
}

template <class T>
PyResult<PyRef> to_object(T&& value) {
  // A null result means the converter left a Python exception set. It is fetched into the result
  // rather than left pending.
  PyObject* obj = ToPy<std::decay_t<T>>::convert(std::forward<T>(value));
  if (obj == nullptr) return PyErr::fetch();
  return PyRef::steal(obj);
}

PyResult<PyRef> bqm_from_ov(ModelArgument model) {
  auto extracted = model.handles.model.read([](const core::Model& m) { return formats::extract_bqm(m); });
  if (!extracted) return error_to_pyerr(std::move(extracted).error());
  formats::Bqm& bqm = *extracted;
  // All seven conversions run before any result is checked. The error reported is that of the
  // first failing item in tuple order.
  PyResult<PyRef> items[] = {
      to_object(bqm.offset),          to_object(std::move(bqm.linear)), to_object(std::move(bqm.quadratic)),
      to_object(std::move(bqm.first)), to_object(std::move(bqm.second)), to_object(bqm.vtype),
      to_object(std::move(bqm.names)),
  };
  // PyTuple_SET_ITEM steals each released reference. On an early return the partly filled tuple is
  // dropped with its PyRef, and its unfilled slots are still NULL.
  PyRef tuple = PyRef::steal(PyTuple_New(std::size(items)));
  if (!tuple) return PyErr::fetch();
  for (std::size_t i = 0; i < std::size(items); ++i) {
    if (!items[i]) return std::move(items[i]).error();
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), items[i]->release());
  }
  return tuple;
}

using M = Members<PyBqmTranslator>;
const Items<PyBqmTranslator> kItems{
    M::static_method<"to_ov(vars, vtype, offset, linears, linear_indices, quads, quads_rows, quads_cols, name)",
                     &bqm_to_ov>(),
    M::static_method<"from_ov(model)", &bqm_from_ov>(),
};

}  // namespace

}  // namespace ov::py
