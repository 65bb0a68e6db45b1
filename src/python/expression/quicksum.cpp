#include "python/expression/quicksum.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python/environment/active_environment.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/expression_ops.hpp"
#include "python/expression/py_expression.hpp"
#include "python/utilities/class_lookup.hpp"
#include "python/utilities/converters.hpp"
#include "python/utilities/numpy_array.hpp"
#include "python/utilities/sequence.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {
namespace {

// Whether the flatten rule applies: the type's name, upper-cased, contains
// "ARRAY" (NumPy arrays, and whatever else calls itself an array).
PyResult<bool> array_like(PyObject* iterable) {
  PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(iterable)));
  if (!name) return PyErr::fetch();
  PyRef upper = PyRef::steal(PyObject_CallMethod(name.get(), "upper", nullptr));
  if (!upper) return PyErr::fetch();
  PyRef marker = PyRef::steal(PyUnicode_FromString("ARRAY"));
  if (!marker) return PyErr::fetch();
  const int found = PyUnicode_Contains(upper.get(), marker.get());
  if (found < 0) return PyErr::fetch();
  return found != 0;
}

// The items of one call in order, held by this call, and the exception the
// iterator raised after the last of them, if any.
struct Gathered {
  std::vector<PyObject*> items;  // owned references
  std::optional<PyErr> tail;

  Gathered() = default;
  Gathered(Gathered&& o) noexcept : items(std::move(o.items)), tail(std::move(o.tail)) { o.items.clear(); }
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;
  Gathered& operator=(Gathered&&) = delete;
  ~Gathered() {
    if (ending_at_exit()) return;
    for (PyObject* item : items) Py_DECREF(item);
  }
};

PyResult<Gathered> gather(PyObject* iterable) {
  PyRef iter = PyRef::steal(PyObject_GetIter(iterable));
  if (!iter) return PyErr::fetch();
  Gathered out;
  std::vector<PyObject*>& items = out.items;
  auto grow = [&] {
    const Py_ssize_t hint = PyObject_LengthHint(iter.get(), 0);
    if (hint < 0) {
      PyErr_WriteUnraisable(iter.get());
      return;
    }
    // At least doubling: a generator hints 0, and room for one more item at
    // a time would copy the whole list on every item.
    items.reserve(std::max(items.size() + room_for(iterable, hint) + 1, 2 * items.size()));
  };
  while (true) {
    PyObject* item = PyIter_Next(iter.get());
    if (item == nullptr) {
      if (PyErr_Occurred()) out.tail.emplace(PyErr::fetch());
      break;
    }
    items.push_back(item);
    if (items.size() == 1 || items.size() == items.capacity()) grow();
  }
  return out;
}

// ---- items read without running Python code ----

// The kinds of item whose reading runs no Python code: a PyVariable or a
// PyExpression of exactly those classes, a float, an int or a bool. While a
// call adds only such items, nothing can change the container they sit in,
// so they are read where they stand.
enum class Plain { Variable, Expression, Number, No };

class PlainItems {
 public:
  // The class of variables is looked at before any container is read in
  // place, as the look could run Python code.
  PlainItems() { look_at_variables(); }

  Plain kind(PyObject* obj) const {
    if (obj == nullptr) return Plain::No;  // an unset slot of an array, read as None
    PyTypeObject* type = Py_TYPE(obj);
    // An object held exclusively, or one never built, does not convert, and
    // its general reading could run Python code.
    if (type == variable_type_) {
      return variables_plain_ && PyVariable::built(obj) && free(PyVariable::borrow_flag(obj)) ? Plain::Variable
                                                                                                : Plain::No;
    }
    if (type == expression_type_) {
      return PyExpression::built(obj) && free(PyExpression::borrow_flag(obj)) ? Plain::Expression : Plain::No;
    }
    if (type == &PyFloat_Type || type == &PyBool_Type) return Plain::Number;
    if (type == &PyLong_Type) return fits(obj) ? Plain::Number : Plain::No;
    return Plain::No;
  }
  // An int read without an exception object (whose allocation could run a
  // collection, and with it Python code); larger ones take the general path.
  static bool fits(PyObject* obj) {
    int overflow = 0;
    (void)PyLong_AsLongLongAndOverflow(obj, &overflow);
    return overflow == 0;
  }
  static bool free(const BorrowFlag& flag) { return flag.load() != BorrowFlag::kExclusive; }
  // Python code has run (only while the items are this call's own): the
  // class of variables may have changed.
  void look_again() { look_at_variables(); }

 private:
  // An `_expr` attribute wins over the variable itself, and the class could
  // have been given one (or a `__getattr__`); its instances have no
  // dictionary of their own, so one look at the class answers for all of
  // them until Python code runs. The look reads the class's namespaces and
  // calls no property: any `_expr` there, and a failed look, send the
  // variables down the general path, which reads the attribute itself.
  void look_at_variables() {
    variables_plain_ = false;
    if (variable_type_->tp_getattro != PyObject_GenericGetAttr) return;
    auto owner = owner_of(variable_type_, attribute_name(kExpressionConverter));
    variables_plain_ = owner && !*owner;
  }

  PyTypeObject* variable_type_ = PyVariable::type();
  PyTypeObject* expression_type_ = PyExpression::type();
  bool variables_plain_ = false;
};

bool all_plain(std::span<PyObject* const> items, PlainItems& plain) {
  for (PyObject* obj : items) {
    if (plain.kind(obj) == Plain::No) return false;
  }
  return true;
}

// The value of a plain number (an int within 64 bits rounds to the float
// that the interpreter's conversion gives).
double plain_number(PyObject* obj) {
  if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
  int overflow = 0;
  return static_cast<double>(PyLong_AsLongLongAndOverflow(obj, &overflow));
}

bool same_environment(const core::SharedEnvironment& a, const core::SharedEnvironment& b) {
  return a.address() == b.address() || a.same_as(b);
}

constexpr std::size_t kReadAhead = 16;

// Asks for the cache lines of an object's header and of the payload after it.
void prefetch_object(const PyObject* obj) {
  __builtin_prefetch(obj);
  __builtin_prefetch(reinterpret_cast<const char*>(obj) + 63);
}

// Adds the plain variables and numbers from items[i] on into t, under one read
// lock of t's environment, and stops at the first other item. Returns the
// position reached, or the error of the item there (those before it added).
Result<std::size_t> add_plain_run(core::Expression& t, std::span<PyObject* const> items, std::size_t i,
                                  PlainItems& plain) {
  // The variables' terms go in as one run: in any order they are sorted once,
  // when it ends (also when an item fails after them).
  Result<std::size_t> reached = t.envidx.read([&](const core::Environment&) -> Result<std::size_t> {
    for (; i < items.size(); ++i) {
      // Items of a shuffled list lie anywhere in memory: each is asked for a
      // few steps ahead, so that their cache misses overlap.
      if (i + kReadAhead < items.size()) prefetch_object(items[i + kReadAhead]);
      PyObject* obj = items[i];
      const Plain kind = plain.kind(obj);
      if (kind == Plain::Variable) {
        const core::VarRef& x = PyVariable::payload(obj);
        if (!same_environment(t.envidx, x.env())) return CoreError(ErrorKind::DifferentEnvironments);
        if (!t.envidx.contains_held(x.index())) return core::variable_not_existing(x.index());
        t.linear.biases.add_to_in_run(x.index(), 1.0);
      } else if (kind == Plain::Number) {
        t.offset = plain_number(obj) + t.offset;
      } else {
        break;
      }
    }
    return i;
  });
  t.linear.biases.end_run();
  return reached;
}

// ---- environment inference ----

// The environment an item yields for inference, if any. Its `_expr` and `_v`
// are read into `reads`, where adding it finds them.
PyResult<std::optional<core::SharedEnvironment>> item_environment(PyObject* obj, ConverterReads& reads) {
  using Out = std::optional<core::SharedEnvironment>;
  if (PyVariable::check(obj)) return Out(PyVariable::payload(obj).env());
  if (PyExpression::check(obj)) return Out(PyExpression::payload(obj).environment());
  if (PyFloat_CheckExact(obj) || PyLong_CheckExact(obj) || PyBool_Check(obj)) return Out();
  OV_ASSIGN(PyObject* expr, converter_attribute_once(obj, kExpressionConverter, reads.expr));
  if (expr != nullptr) {
    if (!PyExpression::check(expr)) return not_an_instance(expr, "PyExpression");
    return Out(PyExpression::payload(expr).environment());
  }
  OV_ASSIGN(PyObject* var, converter_attribute_once(obj, kVariableConverter, reads.var));
  if (var != nullptr) {
    if (!PyVariable::check(var)) return not_an_instance(var, "PyVariable");
    return Out(PyVariable::payload(var).env());
  }
  return Out();
}

// The accumulator's environment when neither `start` nor an active
// environment gives one: the last item that yields one decides.
PyErr start_cannot_be_inferred() {
  return error_of<Exc::PyStartCannotBeInferredError>("start cannot be inferred and no active environment found.");
}

PyResult<core::SharedEnvironment> inferred_environment(std::span<PyObject* const> items,
                                                       std::span<ConverterReads> reads, PyErr* tail) {
  std::optional<core::SharedEnvironment> env;
  for (std::size_t i = 0; i < items.size(); ++i) {
    OV_ASSIGN(auto found, item_environment(items[i], reads[i]));
    if (found) env = std::move(found);
  }
  if (tail) return std::move(*tail);
  if (!env) return start_cannot_be_inferred();
  return std::move(*env);
}

// ---- adding ----

// The operand an item adds, by the general rules, with its `_expr` and `_v`
// read through `reads`.
PyResult<OpsOther> item_operand(PyObject* obj, ConverterReads& reads) {
  if (PyVariable::check(obj) || PyExpression::check(obj) || PyFloat_CheckExact(obj) || PyLong_CheckExact(obj) ||
      PyBool_Check(obj)) {
    return FromPy<OpsOther>::convert(obj, reads);
  }
  OV_ASSIGN(PyObject* expr, converter_attribute_once(obj, kExpressionConverter, reads.expr));
  if (expr != nullptr) {
    OV_ASSIGN(auto content, FromPy<ExprContent>::convert(expr));
    return OpsOther{std::move(content)};
  }
  OV_ASSIGN(PyObject* var, converter_attribute_once(obj, kVariableConverter, reads.var));
  if (var != nullptr) {
    OV_ASSIGN(auto v, FromPy<core::VarRef>::convert(var));
    return OpsOther{std::move(v)};
  }
  return FromPy<OpsOther>::convert(obj, reads);
}

// The accumulator: an expression of this call's own, which nothing else can
// see until it is returned (no lock), or the content `start` designates.
class Accumulator {
 public:
  explicit Accumulator(core::SharedEnvironment env) : own_(std::in_place, std::move(env)) {}
  explicit Accumulator(ExprContent start) : start_(std::move(start)) {}

  template <class F>
  decltype(auto) write(F&& f) {
    if (own_) return std::forward<F>(f)(*own_);
    return start_->write(std::forward<F>(f));
  }

  // items[i], an expression of exactly that class, added as an operand.
  Status add_expression(PyObject* obj) {
    const ExprContent& content = PyExpression::payload(obj);
    if (own_) return content.read([&](const core::Expression& e) { return own_->add_assign(e); });
    return expr_content_add_assign(*start_, OpsOther{content});
  }
  Status add(const OpsOther& o) { return own_ ? add_operand(*own_, o) : expr_content_add_assign(*start_, o); }

  // Room for n more linear terms in an expression of its own (a guess from
  // the count of items: numbers add none and terms repeat, so finish gives a
  // large excess back).
  void reserve_linear(std::size_t n) {
    if (own_) own_->linear.reserve(own_->linear.size() + n);
  }

  PyResult<PyRef> finish() {
    if (!own_) return new_py_expression(std::move(*start_));
    std::vector<core::OneVarTerm>& terms = own_->linear.biases.storage();
    if (terms.capacity() - terms.size() > terms.size() / 2) terms.shrink_to_fit();
    return new_py_expression(ExprContent::of(std::move(*own_)));
  }

 private:
  std::optional<core::Expression> own_;
  std::optional<ExprContent> start_;
};

// The end of a walk over plain items: the result, or nothing when an item
// turned out not to be plain (with nothing visible changed).
using PlainOutcome = std::optional<PyResult<PyRef>>;

// Adds the items in order. With `plain_only`, the container is read where it
// stands and an item that is not plain ends the walk with nothing; otherwise
// the items are this call's own references, and the other items are read by
// the general rules, which may run Python code, through `reads` (one per item,
// kept from inferring the environment) when given.
PlainOutcome add_items(Accumulator& acc, std::span<PyObject* const> items, PyErr* tail, PlainItems& plain_items,
                       bool plain_only, std::span<ConverterReads> reads = {}) {
  // A failure met while reading in place stands only if no item is other
  // than plain: else the general rules, which read every item first to
  // infer the environment, decide what fails.
  auto failed = [&](PyErr err) -> PlainOutcome {
    if (plain_only && !all_plain(items, plain_items)) return std::nullopt;
    return PyResult<PyRef>(std::move(err));
  };
  std::size_t i = 0;
  while (i < items.size()) {
    PyObject* obj = items[i];
    const Plain kind = plain_items.kind(obj);
    if (kind == Plain::Variable || kind == Plain::Number) {
      Result<std::size_t> reached =
          acc.write([&](core::Expression& t) { return add_plain_run(t, items, i, plain_items); });
      if (!reached.ok()) return failed(error_to_pyerr(std::move(reached).error()));
      i = reached.value();
      continue;
    }
    if (kind == Plain::Expression) {
      Status added = acc.add_expression(obj);
      if (!added.ok()) return failed(error_to_pyerr(std::move(added).error()));
      ++i;
      continue;
    }
    if (plain_only) return std::nullopt;
    ConverterReads unread;
    auto operand = item_operand(obj, reads.empty() ? unread : reads[i]);
    plain_items.look_again();
    if (!operand) return PyResult<PyRef>(std::move(operand).error());
    Status added = acc.add(*operand);
    if (!added.ok()) return PyResult<PyRef>(error_to_pyerr(std::move(added).error()));
    ++i;
  }
  if (tail) return PyResult<PyRef>(std::move(*tail));
  return acc.finish();
}

// The accumulator from `start`, the active environment, or else the items,
// whose `_expr` and `_v` are then read into `reads`.
PyResult<Accumulator> accumulator(std::optional<ExprContent> start, std::span<PyObject* const> items,
                                  PyErr* tail, std::vector<ConverterReads>& reads) {
  if (start) return Accumulator(std::move(*start));
  auto active = active_environment();
  if (active) return Accumulator(std::move(*active));
  reads.resize(items.size());
  OV_ASSIGN(auto env, inferred_environment(items, reads, tail));
  return Accumulator(std::move(env));
}

// The sum of items held by this call, by the general rules.
PyResult<PyRef> sum_items(std::optional<ExprContent> start, std::span<PyObject* const> items, PyErr* tail,
                          PlainItems& plain_items) {
  std::vector<ConverterReads> reads;
  OV_ASSIGN(auto acc, accumulator(std::move(start), items, tail, reads));
  return *add_items(acc, items, tail, plain_items, false, reads);
}

// The sum of items read where they stand, when all are plain (nothing when
// one is not, and `start` is then untouched). Plain items run no Python code,
// so nothing can change the container meanwhile. Into an expression of the
// call's own, the items are checked while they are added, as a failure there
// is not seen; `start` is only changed once they all are known to be plain.
PlainOutcome plain_sum(const std::optional<ExprContent>& start, std::span<PyObject* const> items,
                       PlainItems& plain_items) {
#ifdef Py_GIL_DISABLED
  // Without the interpreter lock another thread may change the container at
  // any time: the items are always taken first.
  (void)start, (void)items, (void)plain_items;
  return std::nullopt;
#endif
  if (start) {
    if (!all_plain(items, plain_items)) return std::nullopt;
    Accumulator acc(*start);
    return add_items(acc, items, nullptr, plain_items, true);
  }
  std::optional<core::SharedEnvironment> env;
  if (auto active = active_environment()) {
    env = std::move(*active);
  } else {
    // The last item that yields an environment decides; numbers yield none.
    for (std::size_t i = items.size(); i-- > 0 && !env;) {
      PyObject* obj = items[i];
      const Plain kind = plain_items.kind(obj);
      if (kind == Plain::No) return std::nullopt;
      if (kind == Plain::Variable) env = PyVariable::payload(obj).env();
      if (kind == Plain::Expression) env = PyExpression::payload(obj).environment();
    }
    if (!env) return PyResult<PyRef>(start_cannot_be_inferred());
  }
  Accumulator acc(std::move(*env));
  acc.reserve_linear(items.size());
  return add_items(acc, items, nullptr, plain_items, true);
}

// A NumPy array of numbers: every element goes to the offset, in order.
PyResult<PyRef> sum_numbers(std::optional<ExprContent> start, const ArrayView& view) {
  std::vector<ConverterReads> none;
  OV_ASSIGN(auto acc, accumulator(std::move(start), {}, nullptr, none));
  acc.write([&](core::Expression& t) { view.for_each_number([&](double v) { t.offset = v + t.offset; }); });
  return acc.finish();
}

PyResult<PyRef> quicksum(PyObject* iterable, std::optional<ExprContent> start) {
  OV_ASSIGN(auto flatten, array_like(iterable));
  PlainItems plain_items;
  PyRef source = PyRef::borrow(iterable);
  if (flatten) {
    // An ndarray's own flatten() would copy the elements in row-major order,
    // which is the order they are read in here.
    OV_ASSIGN(std::optional<ArrayView> view, ArrayView::of(iterable));
    if (view) {
      if (view->kind() != ArrayView::Kind::Object) return sum_numbers(std::move(start), *view);
      std::vector<PyObject*> copied;  // the element pointers of an array with gaps
      std::span<PyObject* const> items = view->contiguous_objects();
      if (items.size() != view->size()) {
        copied.reserve(view->size());
        view->for_each([&](const char* p) { copied.push_back(ArrayView::object_at(p)); });
        items = copied;
      }
      if (PlainOutcome done = plain_sum(start, items, plain_items)) return std::move(*done);
    }
    source = PyRef::steal(PyObject_CallMethod(iterable, "flatten", nullptr));
    if (!source) return PyErr::fetch();
  } else if (PyList_CheckExact(iterable) || PyTuple_CheckExact(iterable)) {
    std::span<PyObject* const> items(PySequence_Fast_ITEMS(iterable),
                                     static_cast<std::size_t>(PySequence_Fast_GET_SIZE(iterable)));
    if (PlainOutcome done = plain_sum(start, items, plain_items)) return std::move(*done);
  }
  OV_ASSIGN(auto gathered, gather(source.get()));
  PyErr* tail = gathered.tail ? &*gathered.tail : nullptr;
  return sum_items(std::move(start), gathered.items, tail, plain_items);
}

}  // namespace

PyMethodDef* quicksum_function() { return module_function<"quicksum(iterable, start=None)", &quicksum>(); }

}  // namespace ov::py
