/*
 * Converts a decoder's env argument and resolves it to the environment to decode into.
 */
#include "python/environment/decode_env_data.hpp"

#include "python/environment/py_environment.hpp"
#include "python/utilities/encode_args.hpp"
#include "python/utilities/union_error.hpp"
#include "serializer/serializer.hpp"

namespace ov::py {

// An environment is tried before bytes. When both fail, the error lists both failures, labelled
// Env and Bytes.
PyResult<DecodeEnvData> FromPy<DecodeEnvData>::convert(PyObject* obj) {
  auto env = FromPy<core::SharedEnvironment>::convert(obj);
  if (env) return DecodeEnvData{std::move(*env)};
  auto blob = FromPy<Bytes>::convert(obj);
  if (blob) return DecodeEnvData{*blob};
  return union_extraction_error("DecodeEnvData", {{"Env", &env.error()}, {"Bytes", &blob.error()}});
}

PyResult<core::SharedEnvironment> environment_of(const DecodeEnvData& env) {
  if (const auto* shared = std::get_if<core::SharedEnvironment>(&env.value)) return *shared;
  // A decode failure leaves through read_outcome as a Python error before any environment is
  // built.
  OV_ASSIGN(auto read, read_outcome(ser::decode_environment(byte_view(std::get<Bytes>(env.value)))));
  return core::SharedEnvironment(std::move(read));
}

}  // namespace ov::py
