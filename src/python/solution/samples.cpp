// The samples of a solution as a live sequence (iterated, indexed by sample
// or by sample and column, printed with the counts, turned into lists), one
// sample as a live view (indexed by position, name or variable), and the
// values of one sample in column order.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/solution_rows.hpp"
#include "python/solution/views.hpp"
#include "python/variable/py_variable.hpp"

namespace ov::py {
namespace {

using S = Members<PySamplesIterator>;
using V = Members<PySampleView>;
using I = Members<PySampleIterator>;

// Adopts a new reference from a C API call, turning the null result of a failed call into the
// pending Python error.
PyResult<PyRef> checked(PyObject* made) {
  if (made == nullptr) return PyErr::fetch();
  return PyRef::steal(made);
}

// Text of an index for error messages, with "?" handed to str_of as the fallback.
std::string decimal_of(PyObject* integer) { return str_of(integer, "?"); }

// ---- the samples sequence ----

// An index as the interpreter's integer: its sign, and its value when that
// fits 64 unsigned bits. Integers beyond 128 signed bits are refused.
struct WideIndex {
  // Kept so messages can show the index exactly as given, even when it fits no C integer.
  PyRef integer;
  bool negative = false;
  // Empty when the index is negative or at least 2^64, so below() rejects it against any length.
  std::optional<std::uint64_t> value;
};

PyResult<WideIndex> wide_index(PyObject* obj) {
  OV_ASSIGN(auto integer, checked(PyNumber_Index(obj)));
  WideIndex out;
  out.integer = std::move(integer);
  int overflow = 0;
  // Inside the long long range, overflow stays 0. Outside it, overflow is set to 1 or -1 by sign
  // instead of an error being raised.
  const long long small = PyLong_AsLongLongAndOverflow(out.integer.get(), &overflow);
  // -1 is also a valid value, so only a pending error marks a failure.
  if (small == -1 && PyErr_Occurred()) return PyErr::fetch();
  if (overflow == 0) {
    out.negative = small < 0;
    if (!out.negative) out.value = static_cast<std::uint64_t>(small);
    return out;
  }
  out.negative = overflow < 0;
  // Beyond 64 bits: compare the bit length with the 128-bit range.
  PyRef bits_obj = PyRef::steal(PyObject_CallMethod(out.integer.get(), "bit_length", nullptr));
  if (!bits_obj) return PyErr::fetch();
  // bit_length ignores the sign: 2^127 and -2^127 both have 128 bits, and 2^127 - 1 has 127.
  const long long bits = PyLong_AsLongLong(bits_obj.get());
  if (bits > 127) {
    // -2^127 is the one integer of 128 bits that fits.
    bool lowest = false;
    // Only a negative of exactly 128 bits can equal the limit, so the comparison is made just
    // then; 2^127 itself is refused.
    if (out.negative && bits == 128) {
      PyRef limit = PyRef::steal(PyLong_FromString("-170141183460469231731687303715884105728", nullptr, 10));
      if (!limit) return PyErr::fetch();
      lowest = PyObject_RichCompareBool(out.integer.get(), limit.get(), Py_EQ) == 1;
    }
    if (!lowest) return PyErr(exc_OverflowError, "Python int larger than 128 bits");
  }
  // A positive past long long but below 2^64 still fits unsigned long long; for example, 2^63
  // gives 9223372036854775808. Above that, the OverflowError is fetched and dropped, leaving value
  // empty so the index reads as out of bounds.
  if (!out.negative) {
    const unsigned long long u = PyLong_AsUnsignedLongLong(out.integer.get());
    if (u == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      (void)PyErr::fetch();
    } else {
      out.value = u;
    }
  }
  return out;
}

// Example: -3 gives "Expected a non-negative number, received: -3".
PyErr negative_index(const WideIndex& i) {
  return value_error("Expected a non-negative number, received: " + decimal_of(i.integer.get()));
}

// The `index` argument: one sample, or a sample and a column.
using SamplesKey = std::variant<WideIndex, std::pair<WideIndex, WideIndex>>;

PyResult<SamplesKey> samples_key(PyObject* obj) {
  // An index-like object is one sample; anything else must be a tuple of two. When the single
  // attempt fails, its error is dropped.
  auto single = wide_index(obj);
  if (single) {
    if (single->negative) return negative_index(*single);
    return SamplesKey(std::move(*single));
  }
  if (!PyTuple_Check(obj)) return not_an_instance(obj, "tuple");
  const Py_ssize_t len = PyTuple_GET_SIZE(obj);
  if (len != 2) {
    return value_error("expected tuple of length 2, but got tuple of length " + std::to_string(len));
  }
  OV_ASSIGN(auto first, wide_index(PyTuple_GET_ITEM(obj, 0)));
  OV_ASSIGN(auto second, wide_index(PyTuple_GET_ITEM(obj, 1)));
  // The sign is checked only after both elements convert, so a conversion failure in the second
  // element is reported before a negative first one.
  if (first.negative) return negative_index(first);
  if (second.negative) return negative_index(second);
  return SamplesKey(std::pair(std::move(first), std::move(second)));
}

// An empty value, from a negative or too-wide index, is never below any length.
bool below(const WideIndex& i, std::size_t n) { return i.value && *i.value < n; }

PyResult<PyRef> samples_item(const SolutionWalk& self, PyObject* index) {
  auto key = samples_key(index);
  // The key's error goes through detail::with_note with the argument name "index".
  if (!key) return detail::with_note(std::move(key).error(), "index");
  if (const auto* i = std::get_if<WideIndex>(&*key)) {
    // The count is read under the lock and the view is made after it is released; should the
    // sample vanish later, the view's own reads check the row again.
    const std::size_t n = self.solution.read([](const core::Solution& s) { return s.num_samples(); });
    // Example: with 3 samples, index 3 gives "index '3' out of bounds for '3' num samples".
    if (!below(*i, n)) {
      return PyErr(exc_IndexError, "index '" + decimal_of(i->integer.get()) + "' out of bounds for '" +
                                       std::to_string(n) + "' num samples");
    }
    return new_py_sample_view(self.solution, *i->value);
  }
  // Plain references, not a structured binding: clang 14 cannot capture those in a lambda.
  const auto& pair = std::get<std::pair<WideIndex, WideIndex>>(*key);
  const WideIndex& s = pair.first;
  const WideIndex& v = pair.second;
  struct Found {
    std::size_t samples, variables;
    std::optional<double> value;
  };
  // Both sizes are kept even on a miss so the message can report them; the value is copied out
  // while the lock is held.
  const Found found = self.solution.read([&](const core::Solution& sol) {
    Found f{sol.num_samples(), sol.samples.size(), std::nullopt};
    if (below(s, f.samples) && below(v, f.variables)) {
      const core::SampleColumn& column = sol.samples.at_position(*v.value).second;
      // This also requires the row to lie inside that one column, so a column shorter than the
      // sample count gives the IndexError below instead of a read past its end.
      if (*s.value < column.size()) f.value = column.values[*s.value];
    }
    return f;
  });
  if (!found.value) {
    // Example: 3 samples of 2 variables and key (1, 5) give "index '(1, 5)' out of bounds for '(3,
    // 2)' (num samples, sample len)".
    return PyErr(exc_IndexError, "index '(" + decimal_of(s.integer.get()) + ", " + decimal_of(v.integer.get()) +
                                     ")' out of bounds for '(" + std::to_string(found.samples) + ", " +
                                     std::to_string(found.variables) + ")' (num samples, sample len)");
  }
  // This form returns a float for every column kind, unlike the sample view's typed values.
  return checked(PyFloat_FromDouble(*found.value));
}

std::size_t samples_len(const SolutionWalk& self) {
  return self.solution.read([](const core::Solution& s) { return s.num_samples(); });
}

PyRef samples_self(Self<const SolutionWalk> self) { return PyRef::borrow(self.obj); }

PyResult<std::optional<PyRef>> samples_next(SolutionWalk& it) {
  // Each call consumes a position, including the call that reports the end, as in the result
  // iterator.
  const std::uint64_t position = it.position++;
  const bool found = it.solution.read([&](const core::Solution& s) { return position < s.num_samples(); });
  if (!found) return std::optional<PyRef>();
  OV_ASSIGN(auto view, new_py_sample_view(it.solution, position));
  return std::optional<PyRef>(std::move(view));
}

// "{\n  [..]: count,\n  ...\n}" over the samples that have a count.
Result<std::string> samples_text(const SolutionWalk& self) {
  return self.solution.read([](const core::Solution& s) -> Result<std::string> {
    // Only samples that have a count are printed: with 3 samples and 2 counts, two lines.
    const std::size_t rows = std::min(s.num_samples(), s.counts.size());
    // The reach check runs once, for the last printed row, before any text is built; on failure
    // the error is returned with no partial text. With no rows, the text is "{\n\n}".
    if (rows > 0) OV_TRY(core::check_columns_reach(s, rows - 1));
    std::string out = "{\n";
    for (std::size_t k = 0; k < rows; ++k) {
      if (k > 0) out += ",\n";
      out += "  ";
      s.sample_text(k, out);
      out += ": ";
      out += std::to_string(s.counts[k]);
    }
    out += "\n}";
    return out;
  });
}

// The values are copied under the lock and turned into Python objects after
// it, column by column.
PyResult<PyRef> tolist(const SolutionWalk& self) {
  struct Copy {
    std::size_t n = 0;
    std::vector<core::SampleColumn> columns;
  };
  Result<Copy> copy = self.solution.read([](const core::Solution& s) -> Result<Copy> {
    Copy c;
    c.n = s.num_samples();
    // The reach check comes before the copy because assign reads the first n values of every
    // column.
    if (c.n > 0) OV_TRY(core::check_columns_reach(s, c.n - 1));
    c.columns.reserve(s.samples.size());
    for (const auto& [name, column] : s.samples) {
      c.columns.push_back(core::SampleColumn{column.kind, {}});
      c.columns.back().values.assign(column.values.begin(), column.values.begin() + static_cast<std::ptrdiff_t>(c.n));
    }
    return c;
  });
  if (!copy.ok()) return error_to_pyerr(std::move(copy).error());
  const Copy& c = copy.value();
  // All n rows of m slots are made first, then filled column by column. For example, 2 samples
  // over columns x and y give [[x0, y0], [x1, y1]].
  auto out = checked(PyList_New(static_cast<Py_ssize_t>(c.n)));
  if (!out) return out;
  const auto m = static_cast<Py_ssize_t>(c.columns.size());
  for (std::size_t k = 0; k < c.n; ++k) {
    PyObject* row = PyList_New(m);
    // On failure, the outer list is released along with the rows already stored; CPython's list
    // release skips the slots still empty.
    if (row == nullptr) return PyErr::fetch();
    PyList_SET_ITEM(out->get(), static_cast<Py_ssize_t>(k), row);
  }
  for (Py_ssize_t j = 0; j < m; ++j) {
    const core::SampleColumn& column = c.columns[static_cast<std::size_t>(j)];
    for (std::size_t k = 0; k < c.n; ++k) {
      // value_at gives each value with its column's kind, so Real columns become floats and the
      // others ints.
      PyObject* value = ToPy<core::SampleValue>::convert(column.value_at(k));
      if (value == nullptr) return PyErr::fetch();
      PyList_SET_ITEM(PyList_GET_ITEM(out->get(), static_cast<Py_ssize_t>(k)), j, value);
    }
  }
  return out;
}

// ---- the sample view ----

// A key of `view[key]`: a position, a name, a variable, or an object whose
// `_v` is read at lookup (before the solution's lock is taken).
struct ViewKey {
  std::variant<std::uint64_t, std::string, core::VarRef, PyRef> key;
};

PyResult<ViewKey> view_key(PyObject* obj) {
  // A value that converts to an unsigned 64-bit int is a position. A negative or wider int is not,
  // and falls through to the later forms.
  if (PyRef integer = PyRef::steal(PyNumber_Index(obj))) {
    const unsigned long long v = PyLong_AsUnsignedLongLong(integer.get());
    if (!(v == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return ViewKey{static_cast<std::uint64_t>(v)};
  }
  // Errors for which passes_through() holds are returned as they are. Any other conversion error
  // is dropped so the string, variable and attribute forms are tried.
  if (PyErr err = PyErr::fetch(); err.passes_through()) return err;
  if (PyUnicode_Check(obj)) {
    std::string_view text;
    if (utf8_of(obj, text)) return ViewKey{std::string(text)};
  }
  if (PyVariable::check(obj)) {
    BorrowFlag& flag = PyVariable::borrow_flag(obj);
    // The variable's borrow is held only while its reference is copied; if it is mutably borrowed,
    // the object falls through to the `_v` form.
    if (flag.try_shared()) {
      core::VarRef var = PyVariable::payload(obj);
      flag.release_shared();
      return ViewKey{std::move(var)};
    }
  }
  // Anything else is kept by reference, and its `_v` is read only at lookup.
  return ViewKey{PyRef::borrow(obj)};
}

}  // namespace

template <>
struct FromPy<ViewKey> {
  static PyResult<ViewKey> convert(PyObject* obj) { return view_key(obj); }
};

namespace {

// Example: row 4 with 3 samples gives the message "4, number of samples is 3".
CoreError vanished(std::size_t row, std::size_t n) {
  return CoreError(ErrorKind::IndexOutOfBounds, std::to_string(row) + ", number of samples is " + std::to_string(n));
}

// The one lookup behind `view[key]` and the sample iterator.
PyResult<core::SampleValue> lookup_sample_value(const SharedSolution& solution, std::uint64_t row, ViewKey key) {
  // Resolving `_v` runs Python code, so it happens before read() takes the lock, under which no
  // Python code may run. The attribute must itself be a PyVariable, so a `_v` that holds another
  // holder is refused.
  if (auto* holder = std::get_if<PyRef>(&key.key)) {
    OV_ASSIGN(auto attr, checked(PyObject_GetAttrString(holder->get(), "_v")));
    if (!PyVariable::check(attr.get())) return not_an_instance(attr.get(), "PyVariable");
    OV_ASSIGN(auto var, FromPy<core::VarRef>::convert(attr.get()));
    key.key = std::move(var);
  }
  Result<core::SampleValue> value = solution.read([&](const core::Solution& s) -> Result<core::SampleValue> {
    if (const auto* position = std::get_if<std::uint64_t>(&key.key)) {
      // A position is handed to sample_value with no row check made here.
      return s.sample_value(row, core::SampleKey::num(*position));
    }
    std::string name;
    if (const auto* var = std::get_if<core::VarRef>(&key.key)) {
      // A variable is matched by its name; name() can fail, and that error ends the lookup.
      OV_ASSIGN(name, var->name());
    } else {
      name = std::get<std::string>(key.key);
    }
    const std::size_t n = s.num_samples();
    // The row is checked before the name lookup, so a vanished sample reports the row error even
    // for an unknown name.
    if (row >= n) return vanished(row, n);
    return s.sample_value_by_name(row, name);
  });
  if (!value.ok()) return error_to_pyerr(std::move(value).error());
  return value.value();
}

PyResult<core::SampleValue> view_item(const SolutionRow& self, ViewKey key) {
  return lookup_sample_value(self.solution, self.row, std::move(key));
}

std::size_t variable_count(const SharedSolution& solution) {
  // The count of columns, which is the same for every row.
  return solution.read([](const core::Solution& s) { return s.samples.size(); });
}

std::size_t view_len(const SolutionRow& self) { return variable_count(self.solution); }

PyResult<PyRef> view_iter(const SolutionRow& self) {
  // The iterator starts at column position 0 of this view's row.
  return PySampleIterator::create(SampleWalk{self.solution, self.row, 0});
}

Result<std::string> view_text(const SolutionRow& self) {
  return self.solution.read([&](const core::Solution& s) { return core::checked_sample_text(s, self.row); });
}

PyResult<PyRef> to_dict(const SolutionRow& self) {
  using Entries = std::vector<std::pair<std::string, core::SampleValue>>;
  Result<Entries> read = self.solution.read([&](const core::Solution& s) -> Result<Entries> {
    const std::size_t n = s.num_samples();
    // The dict is either complete or not made at all: a vanished row or any failing column read
    // returns the error.
    if (self.row >= n) return vanished(self.row, n);
    Entries entries;
    entries.reserve(s.samples.size());
    for (std::size_t c = 0; c < s.samples.size(); ++c) {
      OV_ASSIGN(const core::SampleValue value, s.sample_value(self.row, core::SampleKey::num(c)));
      // Entries follow column positions, so the dict lists names in column order.
      entries.emplace_back(s.samples.at_position(c).first, value);
    }
    return entries;
  });
  if (!read.ok()) return error_to_pyerr(std::move(read).error());
  // Python objects are created only after the lock is released.
  auto dict = checked(PyDict_New());
  if (!dict) return dict;
  for (const auto& [name, value] : read.value()) {
    PyRef key = PyRef::steal(ToPy<std::string>::convert(name));
    PyRef item = PyRef::steal(ToPy<core::SampleValue>::convert(value));
    if (!key || !item || PyDict_SetItem(dict->get(), key.get(), item.get()) < 0) return PyErr::fetch();
  }
  return dict;
}

// ---- the values of one sample ----

PyRef sample_iter_self(Self<const SampleWalk> self) { return PyRef::borrow(self.obj); }

// Every failure ends the iteration: past the last column, or a sample that
// no longer exists.
PyResult<std::optional<core::SampleValue>> sample_next(SampleWalk& it) {
  const std::uint64_t position = it.position++;
  // The position is consumed before the lookup, so a failed step still advances.
  auto value = lookup_sample_value(it.solution, it.row, ViewKey{position});
  // The error is discarded here, not returned, so the walk simply ends.
  if (!value) return std::optional<core::SampleValue>();
  return std::optional<core::SampleValue>(*value);
}

// This is the total column count, not the number of columns still ahead of the position.
std::size_t sample_iter_len(const SampleWalk& it) { return variable_count(it.solution); }

const Items<PySamplesIterator> kSamplesItems{
    S::len<&samples_len>(),
    S::unary<Py_tp_iter, &samples_self>(),
    S::next<&samples_next>(),
    S::getitem<&samples_item, ItemKeys::Indices>(),
    S::unary<Py_tp_str, &samples_text>(),
    S::method<"tolist()", &tolist>(),
};

const Items<PySampleView> kViewItems{
    V::getitem<&view_item, ItemKeys::Indices>(),
    V::len<&view_len>(),
    V::unary<Py_tp_iter, &view_iter>(),
    V::unary<Py_tp_str, &view_text>(),
    V::method<"to_dict()", &to_dict>(),
};

const Items<PySampleIterator> kIteratorItems{
    I::unary<Py_tp_iter, &sample_iter_self>(),
    I::next<&sample_next>(),
    I::len<&sample_iter_len>(),
};

}  // namespace
}  // namespace ov::py
