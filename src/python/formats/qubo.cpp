/*
 * Binds the dense QUBO translator and the read-only PyQubo result. `to_ov` accepts a 2-D float64
 * or int64 array and checks that it is square. It reads the elements in buffer order and passes
 * them, with the row count, to build_qubo_model; the offset defaults to 0.0 and the vtype to
 * Binary. `from_ov` moves extract_qubo's result into a new PyQubo. PyQubo's getters each return a
 * copy of one field, and the matrix getter returns a new float array of shape size by size.
 */
#include "python/formats/qubo.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "python/formats/qubo_arrays.hpp"
#include "python/model/py_model.hpp"
#include "python/utilities/enums.hpp"
#include "python/utilities/sequence.hpp"
#include "python/utilities/union_error.hpp"

namespace ov::py {

namespace {

// What `qubo` accepts, tried in this order.
struct QuboMatrix {
  // Holds whichever alternative converted. `to_ov` visits it, so each alternative reads its own
  // element type.
  std::variant<F64Array2, I64Array2> array;
};

}  // namespace

template <>
struct FromPy<QuboMatrix> {
  static PyResult<QuboMatrix> convert(PyObject* obj) {
    // A NumPy that fails to load is raised as it is. Otherwise both alternatives would fail with
    // the same cause inside a union mismatch.
    OV_TRY(require_numpy());  // its error is no mismatch of one variant
    auto f64 = FromPy<F64Array2>::convert(obj);
    if (f64) return QuboMatrix{std::move(*f64)};
    auto i64 = FromPy<I64Array2>::convert(obj);
    if (i64) return QuboMatrix{std::move(*i64)};
    // Reached only when both conversions failed. The TypeError lists each alternative's own error
    // under QuboType.
    return union_extraction_error("QuboType", {{"F64", &f64.error()}, {"I64", &i64.error()}});
  }
};

namespace {

PyResult<ModelHandles> qubo_to_ov(QuboMatrix qubo, std::optional<double> offset,
                                  std::optional<std::vector<std::string>> variable_names,
                                  std::optional<std::string> name, std::optional<core::Vtype> vtype) {
  return std::visit(
      [&](const auto& matrix) -> PyResult<ModelHandles> {
        using Element = typename std::decay_t<decltype(matrix)>::element;
        // The view is taken again because later argument conversions may have run Python code that
        // changed the array.
        OV_ASSIGN(auto view, matrix.view());
        const auto shape = view.shape();
        const auto rows = static_cast<std::size_t>(shape[0]);
        // Only the two shape numbers are compared, before contiguity. For example, a 3x4 array
        // gives "QUBO matrix must be square, is 3x4".
        if (auto text = formats::qubo_shape_error(rows, static_cast<std::size_t>(shape[1]))) {
          return value_error(std::move(*text));
        }
        // The span is in the order given by ArrayView::buffer. Element is double or int64
        // depending on the alternative.
        OV_ASSIGN(auto entries, elements<Element>(view));
        std::optional<std::span<const std::string>> names;
        // The span borrows the vector held by variable_names, which stays alive for the whole
        // call.
        if (variable_names) names = std::span<const std::string>(*variable_names);
        auto model = formats::build_qubo_model(entries, rows, offset.value_or(0.0), names,
                                                 std::move(name), vtype.value_or(core::Vtype::Binary));
        if (!model) return error_to_pyerr(std::move(model).error());
        return share_model(std::move(*model));
      },
      qubo.array);
}

Result<New<PyQubo>> qubo_from_ov(ModelArgument model) {
  // extract_qubo runs on the model under its read lock. Its error ends the call before any PyQubo
  // is made.
  OV_ASSIGN(formats::Qubo qubo,
            model.handles.model.read([](const core::Model& m) { return formats::extract_qubo(m); }));
  return New<PyQubo>{std::move(qubo)};
}

PyResult<PyRef> qubo_matrix(const formats::Qubo& qubo) {
  // The shape comes from the stored size. For example, size 3 gives a 3x3 float array built from
  // qubo.matrix.
  const std::uint64_t shape[] = {qubo.size, qubo.size};
  return new_float_array(shape, qubo.matrix);
}

// Each getter returns its field by value, so Python code never holds a view into the PyQubo's
// data.
std::vector<std::string> qubo_variable_names(const formats::Qubo& qubo) { return qubo.variable_names; }
std::string qubo_name(const formats::Qubo& qubo) { return qubo.name; }
double qubo_offset(const formats::Qubo& qubo) { return qubo.offset; }
core::Vtype qubo_vtype(const formats::Qubo& qubo) { return qubo.vtype; }

using T = Members<PyQuboTranslator>;
const Items<PyQuboTranslator> kTranslatorItems{
    T::static_method<"to_ov(qubo, offset, variable_names, name, vtype)", &qubo_to_ov>(
        "Translate a dense QUBO matrix into a OrvoModel model."),
    T::static_method<"from_ov(model)", &qubo_from_ov>(
        "Extract a dense QUBO representation from a compatible OrvoModel model."),
};

using Q = Members<PyQubo>;
const Items<PyQubo> kQuboItems{
    Q::getter<&qubo_matrix>("matrix", "Return the QUBO matrix as a dense NumPy array."),
    Q::getter<&qubo_variable_names>("variable_names", "Return the variable names in matrix order."),
    Q::getter<&qubo_name>("name", "Return the QUBO name."),
    Q::getter<&qubo_offset>("offset", "Return the constant offset term."),
    Q::getter<&qubo_vtype>("vtype", "Return the shared variable type for the QUBO."),
};

}  // namespace

}  // namespace ov::py
