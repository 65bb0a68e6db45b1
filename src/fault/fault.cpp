#include "fault/fault.hpp"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace ov {
namespace {

// The slot's lock is taken only by take/set and by a fault; the scopes
// themselves, entered around every call from Python, only count on their own
// thread.
std::mutex g_hook_mutex;
FaultHookPtr g_hook;  // empty: the default hook is in effect

// One thread's count of active capture scopes, listed (under g_hook_mutex)
// for as long as the thread lives so that a fault on any thread can tell
// whether a scope is active anywhere. Only its own thread writes the count,
// so a plain load and store serve: no locked instruction per scope.
struct ThreadScopes {
  std::atomic<std::size_t> depth{0};
  ThreadScopes* prev = nullptr;
  ThreadScopes* next = nullptr;
  ThreadScopes();
  ~ThreadScopes();
};
ThreadScopes* g_threads = nullptr;  // guarded by g_hook_mutex

ThreadScopes::ThreadScopes() {
  std::lock_guard lock(g_hook_mutex);
  next = g_threads;
  if (next) next->prev = this;
  g_threads = this;
}

ThreadScopes::~ThreadScopes() {
  std::lock_guard lock(g_hook_mutex);
  if (prev) prev->next = next;
  else g_threads = next;
  if (next) next->prev = prev;
}

thread_local ThreadScopes t_scopes;
// The same, once this thread has made it: a plain pointer asks no
// initialisation guard.
thread_local ThreadScopes* t_scopes_made = nullptr;

std::atomic<std::size_t>& thread_depth() {
  ThreadScopes* t = t_scopes_made;
  if (t == nullptr) t_scopes_made = t = &t_scopes;
  return t->depth;
}

// Whether a capture scope is active on any thread; under g_hook_mutex.
bool scope_active_locked() {
  for (const ThreadScopes* t = g_threads; t; t = t->next)
    if (t->depth.load(std::memory_order_relaxed) > 0) return true;
  return false;
}

// Built once: every scope routes faults to the same hook (capturing around
// the default one).
const FaultHook& capturing_hook() {
  static const FaultHookPtr hook = make_capturing_hook(default_fault_hook());
  return *hook;
}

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
  bool capture = false;
  {
    std::lock_guard lock(g_hook_mutex);
    capture = scope_active_locked();
    if (!capture) hook = g_hook;
  }
  try {
    if (capture) {
      capturing_hook()(info);
      return;
    }
    if (!hook) hook = default_fault_hook();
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

FaultCaptureScope::FaultCaptureScope() : depth_(thread_depth()) {
  depth_.store(depth_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

FaultCaptureScope::~FaultCaptureScope() {
  depth_.store(depth_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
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
