// The `env` argument of the decoders: an environment to decode into, or the
// encoded blob of one. A blob gives a new environment at every call, so two
// values decoded with the same blob never share an environment.
#pragma once

#include <variant>

#include "core/environment.hpp"
#include "python/bind/bind.hpp"

namespace ov::py {

struct DecodeEnvData {
  // A PyEnvironment (or the one in `_env`), else a bytes object (the blob).
  std::variant<core::SharedEnvironment, Bytes> value;
};

template <>
struct FromPy<DecodeEnvData> {
  static PyResult<DecodeEnvData> convert(PyObject* obj);
};

// The environment to decode into: the given one, or a new one decoded from
// the blob (OSError for a compressed payload that does not decompress,
// PyDecodeError for a message that does not parse).
PyResult<core::SharedEnvironment> environment_of(const DecodeEnvData& env);

}  // namespace ov::py
