#include "fault/fault.hpp"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace ov {
namespace {

// A plain mutex: the hook is swapped twice around every call from Python, and
// an uncontended std::mutex costs a fraction of a reader-writer lock.
std::mutex g_hook_mutex;
FaultHookPtr g_hook;  // empty: the default hook is in effect

thread_local std::optional<std::string> t_report;

FaultLocation location_of(const SourceSite& where) {
  return FaultLocation{where.file, where.line, where.column};
}

std::string capture_backtrace() {
  void* frames[128];
  int n = ::backtrace(frames, 128);
  std::string out;
  char** symbols = ::backtrace_symbols(frames, n);
  for (int i = 0; i < n; ++i) {
    out += "  ";
    out += std::to_string(i);
    out += ": ";
    out += symbols ? symbols[i] : "<unknown>";
    out += '\n';
  }
  std::free(symbols);  // NOLINT: backtrace_symbols allocates with malloc
  return out;
}

}  // namespace

std::string fault_description(const FaultInfo& info) {
  std::string out = "panicked at ";
  out += info.location.file;
  out += ':';
  out += std::to_string(info.location.line);
  out += ':';
  out += std::to_string(info.location.column);
  if (info.message) {
    out += ":\n";
    out += *info.message;
  }
  return out;
}

FaultHookPtr default_fault_hook() {
  static const FaultHookPtr hook = std::make_shared<const FaultHook>([](const FaultInfo& info) {
    std::string text = "thread panicked: " + fault_description(info) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  });
  return hook;
}

FaultHookPtr take_fault_hook() {
  std::unique_lock lock(g_hook_mutex);
  FaultHookPtr hook = std::move(g_hook);
  g_hook = nullptr;
  return hook ? hook : default_fault_hook();
}

void set_fault_hook(FaultHookPtr hook) {
  std::unique_lock lock(g_hook_mutex);
  g_hook = std::move(hook);
}

bool fault_hook_installed() {
  std::lock_guard lock(g_hook_mutex);
  return static_cast<bool>(g_hook);
}

void report_fault(const FaultInfo& info) {
  FaultHookPtr hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
  }
  if (!hook) hook = default_fault_hook();
  try {
    (*hook)(info);
  } catch (...) {
    // A hook that fails must not turn one fault into another.
  }
}

void fault(std::string message, SourceSite where) {
  FaultInfo info{location_of(where), std::move(message)};
  report_fault(info);
  throw Fault(std::move(info.location), std::move(info.message));
}

void fault_opaque(SourceSite where) {
  FaultInfo info{location_of(where), std::nullopt};
  report_fault(info);
  throw Fault(std::move(info.location), std::nullopt);
}

FaultHookPtr make_capturing_hook(FaultHookPtr inner) {
  return std::make_shared<const FaultHook>([inner = std::move(inner)](const FaultInfo& info) {
    if (inner) (*inner)(info);
    std::string report = fault_description(info);
    report += '\n';
    report += capture_backtrace();
    t_report = std::move(report);
  });
}

std::optional<std::string> last_fault_report() { return t_report; }

FaultCaptureScope::FaultCaptureScope() {
  // Every scope installs the same hook (capturing around the default one), so
  // it is built once: the scope runs around every call from Python.
  static const FaultHookPtr capturing = make_capturing_hook(default_fault_hook());
  FaultHookPtr installed = capturing;
  {
    std::lock_guard lock(g_hook_mutex);
    held_ = std::exchange(g_hook, std::move(installed));
  }
  // An empty slot is kept empty (the default hook in effect), so the slot is
  // left exactly as it was found.
}

FaultCaptureScope::~FaultCaptureScope() {
  FaultHookPtr removed;
  {
    std::lock_guard lock(g_hook_mutex);
    removed = std::exchange(g_hook, std::move(held_));
  }
}

CapturedFault capture_current_exception() noexcept {
  try {
    throw;
  } catch (const Fault& f) {
    return CapturedFault{f.message()};
  } catch (const std::bad_alloc&) {
    FaultInfo info{FaultLocation{"<allocator>", 0, 0}, std::string("memory allocation failed")};
    report_fault(info);
    return CapturedFault{std::move(info.message)};
  } catch (const std::exception& e) {
    FaultInfo info{FaultLocation{"<unknown>", 0, 0}, std::string(e.what())};
    report_fault(info);
    return CapturedFault{std::move(info.message)};
  } catch (...) {
    report_fault(FaultInfo{FaultLocation{"<unknown>", 0, 0}, std::nullopt});
    return CapturedFault{std::nullopt};
  }
}

}  // namespace ov
