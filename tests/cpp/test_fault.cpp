#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "fault/fault.hpp"

namespace {

// Runs `body` the way the Python boundary does and returns what it captured.
template <typename F>
std::optional<ov::CapturedFault> guarded(F&& body) {
  ov::FaultCaptureScope scope;
  try {
    body();
    return std::nullopt;
  } catch (...) {
    return ov::capture_current_exception();
  }
}

TEST(FaultHook, TextFaultIsCapturedAndReported) {
  testing::internal::CaptureStderr();
  auto captured = guarded([] { ov::fault("broken invariant"); });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(captured.has_value());
  EXPECT_EQ(captured->message, "broken invariant");
  EXPECT_NE(err.find("broken invariant"), std::string::npos);  // the default hook wrote it
  auto report = ov::last_fault_report();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->rfind("panicked at ", 0), 0u);
  EXPECT_NE(report->find(":\nbroken invariant\n"), std::string::npos);
}

TEST(FaultHook, OpaqueFaultHasNoText) {
  testing::internal::CaptureStderr();
  auto captured = guarded([] { ov::fault_opaque(); });
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(captured.has_value());
  EXPECT_FALSE(captured->message.has_value());
  auto report = ov::last_fault_report();
  ASSERT_TRUE(report.has_value());
  // Only the location line, then the backtrace.
  const std::string first_line = report->substr(0, report->find('\n'));
  EXPECT_EQ(first_line.rfind("panicked at ", 0), 0u);
  EXPECT_EQ(first_line.find("fault without"), std::string::npos);
}

TEST(FaultHook, ForeignExceptionsBecomeFaults) {
  testing::internal::CaptureStderr();
  auto a = guarded([] { throw std::runtime_error("plain failure"); });
  auto b = guarded([] { throw 42; });
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->message, "plain failure");
  EXPECT_FALSE(b->message.has_value());
}

TEST(FaultHook, SecondFaultReplacesReport) {
  testing::internal::CaptureStderr();
  guarded([] { ov::fault("first"); });
  guarded([] { ov::fault("second"); });
  testing::internal::GetCapturedStderr();
  auto report = ov::last_fault_report();
  ASSERT_TRUE(report.has_value());
  EXPECT_NE(report->find("second"), std::string::npos);
  EXPECT_EQ(report->find("first"), std::string::npos);
}

TEST(FaultHook, PreviousHookIsRestored) {
  int calls = 0;
  auto mine = std::make_shared<const ov::FaultHook>([&](const ov::FaultInfo&) { ++calls; });
  ov::set_fault_hook(mine);
  testing::internal::CaptureStderr();
  guarded([] { ov::fault("inside"); });  // goes to the default hook, not ours
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(guarded([] {}) == std::nullopt);
  auto now = ov::take_fault_hook();
  EXPECT_EQ(now.get(), mine.get());
  EXPECT_FALSE(ov::fault_hook_installed());
  // An empty slot stays empty, faulting or not.
  EXPECT_TRUE(guarded([] {}) == std::nullopt);
  EXPECT_FALSE(ov::fault_hook_installed());
  testing::internal::CaptureStderr();
  guarded([] { ov::fault("again"); });
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ov::fault_hook_installed());
}

// Two threads' operations may overlap and end in either order: the slot then
// holds the host's hook again, not a capturing hook left behind.
TEST(FaultHook, ScopesEndingInAnyOrderLeaveTheSlotAsFound) {
  int calls = 0;
  auto mine = std::make_shared<const ov::FaultHook>([&](const ov::FaultInfo&) { ++calls; });
  ov::set_fault_hook(mine);
  std::optional<ov::FaultCaptureScope> first, second;
  first.emplace();
  second.emplace();
  first.reset();
  testing::internal::CaptureStderr();
  guarded([] { ov::fault("while the second is active"); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 0);
  second.reset();
  auto now = ov::take_fault_hook();
  EXPECT_EQ(now.get(), mine.get());
  EXPECT_FALSE(ov::fault_hook_installed());
}

// While a scope is active, a fault on another thread goes through the
// capturing hook too and lands in that thread's own report; once it ends,
// the host's hook gets them again.
TEST(FaultHook, OtherThreadsAreCapturedWhileAScopeIsActive) {
  int calls = 0;
  auto mine = std::make_shared<const ov::FaultHook>([&](const ov::FaultInfo&) { ++calls; });
  auto fault_on_thread = [] {
    std::optional<std::string> report;
    std::thread t([&] {
      try {
        ov::fault("on a worker");
      } catch (const ov::Fault&) {
      }
      report = ov::last_fault_report();
    });
    t.join();
    return report;
  };
  ov::set_fault_hook(mine);
  testing::internal::CaptureStderr();
  guarded([] { ov::fault("here first"); });
  std::optional<std::string> worker;
  {
    ov::FaultCaptureScope scope;
    worker = fault_on_thread();
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(worker.has_value());
  EXPECT_NE(worker->find(":\non a worker\n"), std::string::npos);
  EXPECT_NE(err.find("on a worker"), std::string::npos);
  auto mine_report = ov::last_fault_report();
  ASSERT_TRUE(mine_report.has_value());
  EXPECT_NE(mine_report->find("here first"), std::string::npos);
  EXPECT_FALSE(fault_on_thread().has_value());
  EXPECT_EQ(calls, 1);
  ov::take_fault_hook();
}

// The location is the caller's, not a line inside the fault machinery.
TEST(FaultHook, LocationIsTheCallSite) {
  testing::internal::CaptureStderr();
  std::optional<ov::FaultLocation> where;
  std::uint32_t line = 0;
  try {
    line = __LINE__ + 1;
    ov::fault("here");
  } catch (const ov::Fault& f) {
    where = f.location();
  }
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(where.has_value());
  EXPECT_EQ(where->line, line);
  EXPECT_NE(where->file.find("test_fault.cpp"), std::string::npos);
}

}  // namespace
