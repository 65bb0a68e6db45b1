/*
 * Tests BasicResult and its macros. OV_ASSIGN and OV_TRY return early with any error type,
 * including a move-only one. Reading the wrong side of a result throws ov::Fault; its message adds
 * the error's display text when the error type has one. A ReadResult accepts a core error, an I/O
 * error or a core Result, each unchanged.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "error/result.hpp"
#include "serializer/envelope.hpp"

namespace {

using ov::BasicResult;
using ov::CoreError;
using ov::ErrorKind;
using ov::ser::IoError;
using ov::ser::ReadError;
using ov::ser::ReadResult;

// An error type of another layer: move-only, with a display text.
struct LayerError {
  // A unique_ptr makes the type move-only, so passing the error up needs moves, not copies.
  std::unique_ptr<std::string> text;
  std::string display() const { return *text; }
};
LayerError layer_error(std::string text) { return {std::make_unique<std::string>(std::move(text))}; }

// An error type that cannot tell its text.
struct Opaque {};

template <class K, class V>
BasicResult<std::map<K, V>, LayerError> one_entry(K k, V v, bool fail) {
  if (fail) return layer_error("no entry");
  return std::map<K, V>{{k, v}};
}

// Passes an error up through both macros; `seen` says how far it got.
BasicResult<std::size_t, LayerError> sizes(bool fail_first, bool fail_second, int& seen) {
  // On error, OV_ASSIGN returns it from sizes before seen is set. On success, first takes the map.
  OV_ASSIGN(auto first, one_entry<int, std::string>(1, "a", fail_first));
  seen = 1;
  // OV_TRY drops the success value and only returns an error.
  OV_TRY(one_entry<std::string, int>("b", 2, fail_second));
  seen = 2;
  return first.size();
}

TEST(Result, MacrosPassUpAnyErrorType) {
  struct Case {
    bool fail_first, fail_second;
    int seen;
    const char* error;  // null: success
  };
  // seen records how far each run got: 2 when both calls succeed, 0 when the first fails, and 1
  // when the second fails.
  const Case cases[] = {
      {false, false, 2, nullptr},
      {true, false, 0, "no entry"},
      {false, true, 1, "no entry"},
  };
  for (const Case& c : cases) {
    int seen = 0;
    auto r = sizes(c.fail_first, c.fail_second, seen);
    EXPECT_EQ(seen, c.seen);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), c.error);
    } else {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, 1u);
    }
  }
}

TEST(Result, WrongSideIsAFaultWithTheErrorText) {
  // Runs the call and returns the Fault's message, empty when it has none, or "no fault" if
  // nothing was thrown.
  auto message = [](auto&& take) {
    try {
      take();
    } catch (const ov::Fault& f) {
      return f.message().value_or("");
    }
    return std::string("no fault");
  };
  BasicResult<int, LayerError> layer(layer_error("broken"));
  EXPECT_EQ(message([&] { (void)*layer; }), "called value() on an error result: broken");
  // Opaque has no display text, so the message ends after the base text.
  EXPECT_EQ(message([&] { (void)BasicResult<int, Opaque>(Opaque{}).value(); }),
            "called value() on an error result");
  EXPECT_EQ(message([&] { (void)BasicResult<int, Opaque>(1).error(); }), "called error() on a success result");
  EXPECT_EQ(message([&] { BasicResult<void, Opaque>(Opaque{}).value(); }), "called value() on an error result");
  EXPECT_EQ(message([&] { (void)BasicResult<void, Opaque>().error(); }), "called error() on a success result");
}

// A read's failure is a core error or an I/O error; either, and a core
// result, pass up into a read result unchanged.
TEST(Result, ReadResultTakesCoreAndIoErrors) {
  auto read = [](int which) -> ReadResult<int> {
    // OV_TRY turns a core Result's error into the read result's core error.
    if (which == 0) OV_TRY(ov::Result<int>(CoreError(ErrorKind::Decoding, "bad tag")));
    if (which == 1) return IoError{"incomplete frame"};
    // A successful core Result converts into a successful read result with the same value.
    ov::Result<int> core = 7;
    return core;
  };
  auto core = read(0);
  ASSERT_FALSE(core.ok());
  ASSERT_TRUE(core.error().is_core_error());
  EXPECT_EQ(core.error().core_error().kind(), ErrorKind::Decoding);
  EXPECT_EQ(core.error().display(), "decoding failed: bad tag");

  auto io = read(1);
  ASSERT_FALSE(io.ok());
  ASSERT_TRUE(io.error().is_io_error());
  EXPECT_EQ(io.error().display(), "incomplete frame");

  auto value = read(2);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 7);
}

}  // namespace
