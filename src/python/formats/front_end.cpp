#include "python/formats/front_end.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "python/utilities/union_error.hpp"
#include "util/utf8.hpp"

namespace ov::py {

namespace {

constexpr std::string_view kNulInPath = "path holds a NUL character";

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// Closes on every path out of a read or a write.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now: a failure here may be the first report of a failed write.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// 0, or the errno of the failed write. A write that takes no byte is a
// failure of its own (returned as -1).
int write_all(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

CoreError write_error(int code) {
  if (code < 0) return CoreError(ErrorKind::Translation, "failed to write whole buffer");
  return CoreError(ErrorKind::Translation, os_error_text(code));
}

Status write_in_place(const std::string& path, std::string_view text) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return write_error(errno);
  if (const int code = write_all(fd.get(), text)) return write_error(code);
  if (const int code = fd.close()) return write_error(code);
  return {};
}

// A name beside `target` that no entry holds yet (O_EXCL makes sure).
std::string temporary_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string name = target.substr(0, base);
  name += '.';
  name.append(target, base, std::string::npos);
  name += ".tmp-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return name;
}

// Writes a complete temporary file and renames it over `target`; `existing`
// is the target's metadata when it is there.
Status replace_file(const std::string& target, const struct stat* existing, std::string_view text) {
  std::string temp;
  int fd_number = -1;
  for (int attempt = 0; attempt < 100 && fd_number < 0; ++attempt) {
    temp = temporary_name(target);
    fd_number = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_number < 0 && errno != EEXIST) break;
  }
  if (fd_number < 0) {
    const int code = errno;
    // A writable file in a directory that takes no new entry is still written.
    if (existing && (code == EACCES || code == EPERM)) return write_in_place(target, text);
    return write_error(code);
  }
  FileDescriptor fd(fd_number);
  auto fail = [&](int code) -> Status {
    ::unlink(temp.c_str());
    return write_error(code);
  };
  if (existing) {
    if (::fchmod(fd.get(), existing->st_mode & 07777) != 0) return fail(errno);
    // Only a privileged caller can hand the file back to its owner; others
    // own what they replace anyway.
    if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd.get(), existing->st_uid, existing->st_gid);
    }
  }
  if (const int code = write_all(fd.get(), text)) return fail(code);
  if (const int code = fd.close()) return fail(code);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace

PyResult<FsPath> FromPy<FsPath>::convert(PyObject* obj) {
  PyRef fspath = PyRef::steal(PyOS_FSPath(obj));
  if (!fspath) return PyErr::fetch();
  if (!PyUnicode_Check(fspath.get())) return not_an_instance(fspath.get(), "str");
  PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(fspath.get()));
  if (!encoded) return PyErr::fetch();
  return FsPath{std::string(PyBytes_AS_STRING(encoded.get()),
                            static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())))};
}

PyErr text_source_error(std::string_view kind, PyErr& as_str, PyErr& as_path) {
  return union_extraction_error(kind, {{"Str", &as_str}, {"Buf", &as_path}});
}

namespace {

// The content of the file at `path` as UTF-8 text, read through the one
// descriptor that opened it. With `only_regular`, nothing when what is
// opened is no regular file; it is then opened without blocking, so that a
// FIFO is seen to be one before anything waits for a writer (a regular
// file's reads ignore the flag).
Result<std::optional<std::string>> read_file(const char* path, bool only_regular) {
  FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC | (only_regular ? O_NONBLOCK : 0)));
  if (!fd.valid()) return CoreError::from_io(os_error_text(errno));
  struct stat info;
  const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
  if (only_regular && !regular) return std::optional<std::string>();
  // One byte more than a regular file's size, so that its end is seen at once.
  std::size_t capacity = regular ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
  std::string content(capacity, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == content.size()) content.resize(2 * size);
    const ssize_t n = ::read(fd.get(), content.data() + size, content.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CoreError::from_io(os_error_text(errno));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  content.resize(size);
  if (!util::is_valid_utf8(content)) return CoreError::from_io("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(content));
}

Result<std::string> read_whole_file(const std::string& path) {
  if (holds_nul(path)) return CoreError::from_io(kNulInPath);
  OV_ASSIGN(std::optional<std::string> content, read_file(path.c_str(), /*only_regular=*/false));
  return std::move(*content);
}

Status write_whole_file(const std::string& path, std::string_view text) {
  if (holds_nul(path)) return CoreError(ErrorKind::Translation, std::string(kNulInPath));
  std::string target = path;
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // Replace what the link points at, not the link; a dangling link is
    // followed by the create.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return write_in_place(path, text);
    target = resolved.get();
  }
  struct stat info;
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT || target.empty() || target.back() == '/') return write_in_place(target, text);
    return replace_file(target, nullptr, text);
  }
  // Devices, pipes and directories (which then fail to open) are not
  // replaced; neither is a file we may not write, which must fail as a
  // plain open would.
  if (!S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0) return write_in_place(target, text);
  return replace_file(target, &info, text);
}

}  // namespace

Result<SourceText> source_text(PyObject* str, std::string_view str_text, const FsPath& path) {
  if (str == nullptr) {
    OV_ASSIGN(std::string content, read_file_to_string(path.path));
    return SourceText{std::move(content), std::nullopt};
  }
  // A text longer than any path, or holding a NUL, names no file; the str's
  // UTF-8 buffer ends in a NUL of its own, so it serves as the C path. Only a
  // regular file is read: a device may never end (/dev/zero) and opening a
  // FIFO waits for a writer that may never come. The name is looked at before
  // anything is opened (opening a device can act on it); what is then opened
  // is checked again, since the name may have changed in between.
  struct stat info;
  if (str_text.size() < PATH_MAX && !holds_nul(str_text) && ::stat(str_text.data(), &info) == 0 &&
      S_ISREG(info.st_mode)) {
    OV_ASSIGN(std::optional<std::string> content,
              run_without_lock([&] { return read_file(str_text.data(), /*only_regular=*/true); }));
    if (content) return SourceText{std::move(*content), std::nullopt};
  }
  return SourceText{{}, str_text};
}

Result<std::string> read_file_to_string(const std::string& path) {
  return run_without_lock([&] { return read_whole_file(path); });
}

Status write_text_file(const std::string& path, std::string_view text) {
  return run_without_lock([&] { return write_whole_file(path, text); });
}

}  // namespace ov::py
