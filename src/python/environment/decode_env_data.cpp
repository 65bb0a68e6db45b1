#include "python/environment/decode_env_data.hpp"

#include "python/environment/py_environment.hpp"
#include "python/utilities/union_error.hpp"
#include "serializer/serializer.hpp"

namespace ov::py {

PyResult<DecodeEnvData> FromPy<DecodeEnvData>::convert(PyObject* obj) {
  auto env = FromPy<core::SharedEnvironment>::convert(obj);
  if (env) return DecodeEnvData{std::move(*env)};
  auto blob = FromPy<Bytes>::convert(obj);
  if (blob) return DecodeEnvData{*blob};
  return union_extraction_error("DecodeEnvData", {{"Env", &env.error()}, {"Bytes", &blob.error()}});
}

PyErr io_error_to_pyerr(const std::string& message) { return PyErr(exc_OSError, message); }

PyResult<core::SharedEnvironment> environment_of(const DecodeEnvData& env) {
  if (const auto* shared = std::get_if<core::SharedEnvironment>(&env.value)) return *shared;
  const Bytes& blob = std::get<Bytes>(env.value);
  auto read = ser::decode_environment(
      ser::ByteView(reinterpret_cast<const std::uint8_t*>(blob.data.data()), blob.data.size()));
  if (read.is_io_error()) return io_error_to_pyerr(read.io_error().message);
  if (read.is_core_error()) return error_to_pyerr(read.core_error());
  return core::SharedEnvironment(std::move(read).value());
}

}  // namespace ov::py
