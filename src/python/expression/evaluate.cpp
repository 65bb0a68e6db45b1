// The value of an expression on one sample (a dictionary from variables or
// variable names to values, or one row of a solution given as a sample view)
// and on every sample of a solution. Values are matched to the expression's
// variables by name; the environments of the sample's variables are never
// compared with the expression's. A row is evaluated under the solution's
// read lock, then the expression's.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model_eval.hpp"
#include "python/solution/py_solution.hpp"
#include "python/solution/views.hpp"
#include "python/utilities/numpy_array.hpp"
#include "python/utilities/sample_dict.hpp"
#include "python/utilities/union_error.hpp"
#include "python/expression/py_expression.hpp"
#include "python/variable/py_variable.hpp"
#include "util/index_map.hpp"

namespace ov::py {
namespace {

// The `sample` argument: a row of a solution, else a dictionary.
struct SampleIn {
  DictSample dict;
  std::optional<SolutionRow> row = std::nullopt;
};

}  // namespace

template <>
struct FromPy<SampleIn> {
  static PyResult<SampleIn> convert(PyObject* obj) {
    auto view = FromPy<SolutionRow>::convert(obj);
    if (view) return SampleIn{{}, std::move(*view)};
    PyErr not_a_view = std::move(view).error();
    auto dict = FromPy<DictSample>::convert(obj);
    if (dict && !dict->lost_variable) return SampleIn{std::move(*dict)};
    PyErr as_view = std::move(not_a_view);
    PyErr as_dict = dict ? error_to_pyerr(std::move(*dict->lost_variable)) : std::move(dict).error();
    return union_extraction_error("SampleIn", {{"Sample", &as_view}, {"Dict", &as_dict}});
  }
};

namespace {

Result<double> evaluate_sample(const ExprContent& self, SampleIn sample) {
  if (sample.row) {
    return sample.row->solution.read([&](const core::Solution& s) {
      return self.read([&](const core::Expression& e) { return core::evaluate_sample_view(e, s, sample.row->row); });
    });
  }
  const core::SampleDict dict = sample.dict.names();
  return self.read([&](const core::Expression& e) { return core::evaluate_dict(e, dict); });
}

// The expression's lock, then the solution's.
PyResult<PyRef> evaluate_solution(const ExprContent& self, SharedSolution sol) {
  Result<std::vector<double>> values = self.read([&](const core::Expression& e) {
    return sol.read([&](const core::Solution& s) { return core::evaluate_on_samples(e, s); });
  });
  if (!values.ok()) return error_to_pyerr(std::move(values).error());
  OV_TRY(require_numpy());
  return new_f64_vector(values.value());
}

const Items<PyExpression> kEvaluateItems{
    Members<PyExpression>::method<"evaluate(sol)", &evaluate_solution>(),
    Members<PyExpression>::method<"evaluate_sample(sample)", &evaluate_sample>(),
};

}  // namespace
}  // namespace ov::py
