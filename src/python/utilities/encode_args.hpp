// What the encode and decode methods share: the `compress` argument (absent
// means compress, None means store, otherwise a bool or a NumPy boolean
// scalar; absent and None differ here, so the parameter has its own slot
// conversion), the bytes object of an encoded blob, and the outcome of a
// read (the decompressor's failure is the interpreter's OSError, every other
// failure the mapped core error).
#pragma once

#include <optional>

#include "python/bind/call.hpp"
#include "python/bind/module_exceptions.hpp"
#include "serializer/envelope.hpp"

namespace ov::py {

struct CompressArg {
  bool compress = true;
};

namespace detail {

template <>
struct ArgConv<CompressArg> {
  static constexpr bool nullable = true;
  static PyResult<CompressArg> convert(PyObject* obj) {
    if (obj == nullptr) return CompressArg{true};
    if (obj == Py_None) return CompressArg{false};
    OV_ASSIGN(const bool compress, FromPy<bool>::convert(obj));
    return CompressArg{compress};
  }
};

}  // namespace detail

inline ser::ByteView byte_view(const Bytes& data) {
  return ser::ByteView(reinterpret_cast<const std::uint8_t*>(data.data.data()), data.data.size());
}

// The blob as a new bytes object, or the encoder's error.
inline PyResult<PyRef> bytes_object(const Result<ser::Bytes>& blob) {
  if (!blob.ok()) return error_to_pyerr(blob.error());
  const ser::Bytes& bytes = blob.value();
  PyObject* out = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<Py_ssize_t>(bytes.size()));
  if (out == nullptr) return PyErr::fetch();
  return PyRef::steal(out);
}

// A new bytes object that `write(allocate)` fills in place (a function
// returning Result<bool>, false when allocate handed out nothing), or the
// encoder's error: a large blob is thus never copied.
template <typename Write>
PyResult<PyRef> bytes_object_written(Write&& write) {
  PyRef out;
  const ser::BlobAllocator allocate = [&](std::size_t n) -> std::uint8_t* {
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(n));
    if (bytes == nullptr) return nullptr;
    out = PyRef::steal(bytes);
    return reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
  };
  const Result<bool> written = write(allocate);
  if (!written.ok()) return error_to_pyerr(written.error());
  if (!written.value()) return PyErr::fetch();
  return out;
}

template <class T>
PyResult<T> read_outcome(ser::ReadResult<T> read) {
  if (read.ok()) return std::move(read).value();
  if (read.error().is_io_error()) return PyErr(exc_OSError, read.error().io_error().message);
  return error_to_pyerr(read.error().core_error());
}

}  // namespace ov::py
