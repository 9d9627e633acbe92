/*
 * Tests the log functions by reading the bytes they write to a descriptor. The capture helper
 * swaps the descriptor for a temporary file while a callback runs, and the tests compare the text
 * with whole lines or search it. Level and sink outlive a single call, so the LogTest fixture sets
 * both to known values before and after each test.
 */
#include "cmd/utils/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace vorlane::utils {
namespace {

// Runs fn with the descriptor fd pointed at a temporary file; returns what was written.
std::string capture(int fd, const std::function<void()>& fn) {
  // Empties the stdio buffers first, so text buffered earlier goes to the old target and not into
  // the capture.
  std::fflush(nullptr);
  FILE* tmp = std::tmpfile();
  int saved = dup(fd);
  dup2(fileno(tmp), fd);
  fn();
  // Output that fn left in a buffer must reach the temporary file before the descriptor is pointed
  // back.
  std::fflush(nullptr);
  dup2(saved, fd);
  close(saved);
  std::string out;
  // The duplicated descriptor shares its file offset with tmp, and the writes left it at the end,
  // so reading must start over.
  std::rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  std::fclose(tmp);
  return out;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected lines are plain text without colour sequences.
    setenv("NO_COLOR", "1", 1);
    SetLogSink(Sink::Stderr);
    SetLogLevel("info");
  }
  void TearDown() override {
    SetLogSink(Sink::Stderr);
    SetLogLevel("info");
  }
};

TEST_F(LogTest, LogErrorCarriesTheCauseInAFieldAndReturnsTheMessageAlone) {
  Error returned;
  auto err = capture(2, [&] { returned = LogError("could not do it", Error("disk full")); });
  EXPECT_EQ(returned.message, "could not do it");
  EXPECT_EQ(err, "error could not do it  error=\"disk full\"\n");
}

TEST_F(LogTest, ControlCharactersFromOutsideTextAreEscaped) {
  struct Case {
    const char* name;
    std::string message, field, line;
  };
  // A hex escape in C++ takes every hex digit that follows, so the C1 literal is split before 2J:
  // unsplit, \x9b2 would be read as one escape.
  const Case cases[] = {
      {"colour sequence", "id \x1b[31mred\x1b[0m", "", "error id \\x1b[31mred\\x1b[0m\n"},
      {"forged entry", "gone\ninfo all is well", "", "error gone\\ninfo all is well\n"},
      {"carriage return and bell", "a\rb\a", "", "error a\\rb\\x07\n"},
      {"C1 control",
       "x\xc2\x9b"
       "2J",
       "", "error x\\u009b2J\n"},
      {"plain UTF-8 kept", "caf\xc3\xa9", "", "error caf\xc3\xa9\n"},
      {"field", "failed", "bad\n\x1b\"q\"", "error failed  error=\"bad\\n\\x1b\\\"q\\\"\"\n"},
  };
  for (const Case& c : cases) {
    auto err = capture(2, [&] {
      if (c.field.empty()) {
        LogError(c.message);
      } else {
        LogError(c.message, Error(c.field));
      }
    });
    EXPECT_EQ(err, c.line) << c.name;
  }
}

TEST_F(LogTest, LevelsFilterEntries) {
  struct Case {
    std::string level;
    bool error, info, debug;
  } cases[] = {
      {"error", true, false, false}, {"info", true, true, false}, {"debug", true, true, true}};
  for (const auto& c : cases) {
    SetLogLevel(c.level);
    auto err = capture(2, [] {
      LogError("E");
      LogInfo("I");
      LogDebug("D", {{"k", "v"}});
    });
    EXPECT_EQ(err.find("error E") != std::string::npos, c.error) << c.level;
    EXPECT_EQ(err.find("info I") != std::string::npos, c.info) << c.level;
    EXPECT_EQ(err.find("debug D  k=v") != std::string::npos, c.debug) << c.level;
  }
}

TEST_F(LogTest, UnknownLevelIsReportedUnderTheOldLevelAndInfoUsed) {
  SetLogLevel("error");
  // Level names are case sensitive, so INFO is unknown. The report is written while error is still
  // the level, and only then does the level become info.
  auto err = capture(2, [] { SetLogLevel("INFO"); });
  // At level error the info entry of the report is not written.
  EXPECT_EQ(err, "error Invalid log level (INFO) provided\n");
  EXPECT_EQ(GetLogLevel(), Level::Info);
  // Now the old level is info, so the second line of the report gets through as well.
  err = capture(2, [] { SetLogLevel("Debug"); });
  EXPECT_EQ(err, "error Invalid log level (Debug) provided\ninfo Defaulting to `info` level\n");
}

TEST_F(LogTest, SinkSwitchesToStdoutOrNowhere) {
  SetLogSink(Sink::Discard);
  EXPECT_EQ(capture(2, [] { LogInfo("gone"); }) + capture(1, [] { LogInfo("gone"); }), "");
  SetLogSink(Sink::Stdout);
  EXPECT_EQ(capture(1, [] { LogInfo("here"); }), "info here\n");
}

}  // namespace
}  // namespace vorlane::utils
