/*
 * Binds PyEnvironment to Python: conversions to and from shared environment handles, plus the
 * class's constructor, id, variable lookups, text form, comparisons and binary encoding. Each
 * member takes the handle held by the object and hands the work to core::SharedEnvironment, the
 * text renderer or the serializer. encode and decode turn an environment into bytes and back.
 */
#include "python/environment/py_environment.hpp"

#include <string>

#include "python/bind/bind.hpp"
#include "python/errors/exceptions.hpp"
#include "python/utilities/converters.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/variable/py_variable.hpp"
#include "serializer/serializer.hpp"
#include "text/environment_text.hpp"

namespace ov::py {
namespace {
// Identity projection: the converted value shares the object's environment.
core::SharedEnvironment same_environment(const core::SharedEnvironment& env) { return env; }
}  // namespace

PyResult<core::SharedEnvironment> FromPy<core::SharedEnvironment>::convert(PyObject* obj) {
  return extract_object<PyEnvironment, &same_environment>(obj, kEnvironmentConverter);
}

PyObject* ToPy<core::SharedEnvironment>::convert(core::SharedEnvironment&& env) {
  return ToPy<New<PyEnvironment>>::convert(New<PyEnvironment>{std::move(env)});
}

namespace {

using M = Members<PyEnvironment>;

// Each call constructs a new core::SharedEnvironment, so two PyEnvironment() objects never share
// one.
core::SharedEnvironment new_environment() { return core::SharedEnvironment(); }

// The full unsigned 128-bit value, built from the UUID's hexadecimal digits.
PyResult<PyRef> environment_id(const core::SharedEnvironment& env) {
  // The digits are parsed as base 16, so the result is a non-negative Python int. A parse failure
  // is fetched and returned as the error.
  const std::string hex = env.id().hex();
  PyObject* id = PyLong_FromString(hex.c_str(), nullptr, 16);
  if (id == nullptr) return PyErr::fetch();
  return PyRef::steal(id);
}

std::size_t num_variables(const core::SharedEnvironment& env) { return env.num_variables(); }

// Backs `in`: only the name table is consulted, under the read lock, and no variable handle is
// made.
bool has_variable(const core::SharedEnvironment& env, Str varname) {
  return env.read([&](const core::Environment& e) { return e.names().find_ptr(varname.text) != nullptr; });
}

// The core Result is returned as is, so a failed lookup surfaces as its core error.
Result<core::VarRef> get_variable(const core::SharedEnvironment& env, Str name) {
  return env.get_variable(name.text);
}

std::vector<core::VarRef> variables(const core::SharedEnvironment& env) { return env.variables(); }

std::string environment_str(const core::SharedEnvironment& env) { return text::environment_text(env); }

// same_as is evaluated first and short-circuits. When it fails, eq is never called and the answer
// is False, whatever the contents.
bool environment_eq(const core::SharedEnvironment& self, core::SharedEnvironment other) {
  return self.same_as(other) && self.eq(other);
}

// Skips same_as, so two environments that == separates can still be equal here.
bool equal_contents(const core::SharedEnvironment& self, core::SharedEnvironment other) {
  return self.eq(other);
}

// Encoding runs under the environment's read lock. The optional level is passed on unchanged.
PyResult<PyRef> encode(const core::SharedEnvironment& env, CompressArg compress,
                       std::optional<std::int32_t> level) {
  return env.read([&](const core::Environment& e) {
    return bytes_object(ser::encode_environment(e, compress.compress, level));
  });
}

// The type argument is unused. Each call builds a new environment from the decoded data.
PyResult<core::SharedEnvironment> decode(PyTypeObject*, Bytes data) {
  OV_ASSIGN(auto read, read_outcome(ser::decode_environment(byte_view(data))));
  return core::SharedEnvironment(std::move(read));
}

constexpr const char* kEncodeDoc =
    "Serialize the environment into a compact binary format.\n\n"
    "This is the preferred method for persisting an environment's state.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the binary output. Default is `True`.\n"
    "level : int, optional\n    Compression level (e.g., from 0 to 9). Default is `3`.\n\n"
    "Returns\n-------\nbytes\n    Encoded binary representation of the environment.\n\n"
    "Raises\n------\nIOError\n    If serialization fails.";

constexpr const char* kDecodeDoc =
    "Reconstruct an environment from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    The binary data returned from `Environment.encode()`.\n\n"
    "Raises\n------\nDecodeError\n    If decoding fails due to corruption or incompatibility.";


// The aliases bind the same functions, so encode and serialize, and decode and deserialize, behave
// identically.
const Items<PyEnvironment> kEnvironmentItems{
    M::constructor<"__new__()", &new_environment>(),
    M::getter<&environment_id>(
        "id",
        "Return the internal environment identifier.\n\n"
        "The identifier is assigned by the core library and is mainly useful when\n"
        "debugging environment mismatches across wrappers."),
    M::getter<&num_variables>("num_variables",
                              "Return the number of variables currently registered in the environment."),
    M::contains<&has_variable, "varname">(),
    M::method<"get_variable(name)", &get_variable>(
        "Look up a variable by name and wrap the resulting `VarRef`."),
    M::method<"variables()", &variables>(
        "Materialize all variables currently stored in the environment.\n\n"
        "Each `VarRef` is wrapped eagerly so that Python callers can iterate without\n"
        "holding a read guard of the core library open."),
    M::unary<Py_tp_str, &environment_str>(),
    M::equality<&environment_eq>(),
    M::method<"equal_contents(other)", &equal_contents>(),
    M::method<"encode(compress=True, level=3)", &encode>(kEncodeDoc),
    M::method<"serialize(compress=True, level=3)", &encode>(
        "Alias for `encode()`.\n\nSee `encode()` for full usage details."),
    M::class_method<"decode(data)", &decode>(kDecodeDoc),
    M::class_method<"deserialize(data)", &decode>(
        "Alias for `decode()`.\n\nSee `decode()` for full usage details."),
};

}  // namespace
}  // namespace ov::py
