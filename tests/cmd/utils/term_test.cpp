/*
 * Checks how the program judges what its standard streams can do and how it shortens a status line
 * to the terminal's width. Streams is one shared object that ScopedOverrides changes for a scope,
 * and the colour rules also read the process environment, so the tests have to leave both as they
 * found them. The prompt terminal is checked against the same overrides, because it must agree
 * with Streams about the standard descriptors.
 */
#include "lib/term/term.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "lib/prompt/terminal.h"
#include "lib/term/line.h"

namespace vorlane::term {
namespace {

TEST(Streams, OverridesWinAndAreRestored) {
  auto& s = Streams::Get();
  // Standard error may or may not be a terminal where the tests run, so the real answer is
  // recorded and not assumed.
  const bool before = s.IsTerminal(Stream::Err);
  {
    ScopedOverrides forced({.in = true, .out = false, .err = true, .colour = true});
    // Prompting needs input and standard error only; redirected output does not prevent it.
    EXPECT_TRUE(s.MayPrompt());
    EXPECT_TRUE(s.MayColour(Stream::Err));
    EXPECT_FALSE(s.MayColour(Stream::Out));
    // The prompts ask the same facts for the standard descriptors.
    EXPECT_TRUE(prompt::Terminal(0, 2).Interactive());
    EXPECT_FALSE(prompt::Terminal(0, 1).Interactive());
    {
      // The inner scope changes input alone, and when it ends the outer overrides apply again, not
      // the real state.
      ScopedOverrides inner({.in = false});
      EXPECT_FALSE(s.MayPrompt());
    }
    EXPECT_TRUE(s.MayPrompt());
  }
  EXPECT_EQ(s.IsTerminal(Stream::Err), before);
}

TEST(Streams, ColourFollowsNoColorAndTerm) {
  struct Case {
    const char* noColor;  // nullptr = unset
    const char* term;
    bool wanted;
  };
  // An empty NO_COLOR counts as unset, and a missing TERM does not turn colour off; only "dumb"
  // does.
  const Case cases[] = {
      {nullptr, "xterm", true}, {"", "xterm", true},      {"1", "xterm", false},
      {nullptr, "dumb", false}, {nullptr, nullptr, true},
  };
  const char* savedNo = std::getenv("NO_COLOR");
  const char* savedTerm = std::getenv("TERM");
  // Copies are needed because setenv and unsetenv may invalidate the pointers from getenv.
  // Afterwards the pointers serve only to tell unset from empty.
  std::string keepNo = savedNo ? savedNo : "", keepTerm = savedTerm ? savedTerm : "";
  for (const auto& c : cases) {
    if (c.noColor)
      setenv("NO_COLOR", c.noColor, 1);
    else
      unsetenv("NO_COLOR");
    if (c.term)
      setenv("TERM", c.term, 1);
    else
      unsetenv("TERM");
    EXPECT_EQ(Streams::Get().ColourWanted(), c.wanted)
        << (c.noColor ? c.noColor : "-") << " " << (c.term ? c.term : "-");
  }
  if (savedNo)
    setenv("NO_COLOR", keepNo.c_str(), 1);
  else
    unsetenv("NO_COLOR");
  if (savedTerm)
    setenv("TERM", keepTerm.c_str(), 1);
  else
    unsetenv("TERM");
}

TEST(Streams, OtherDescriptorsAskTheSystem) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // All three standard streams are forced to be terminals, yet a pipe end must still be reported
  // as what it is.
  ScopedOverrides forced({.in = true, .out = true, .err = true});
  EXPECT_FALSE(Streams::Get().IsTerminalFd(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace vorlane::term

namespace vorlane::term {
namespace {

TEST(FitLine, TheHeadGivesWayBeforeTheTail) {
  // One column stays free, the tail is kept whole, and the dots take three. For width 15 that
  // leaves 15 - 1 - 5 - 3 = 6 characters of the head, "Buildi". At width 9 nothing is left for the
  // head, so the tail is dropped and the head alone fills the 8 usable columns.
  struct Case {
    std::string head, tail;
    int columns;
    std::string expected;
  } cases[] = {
      {"Building x", " (3s)", 80, "Building x (3s)"},
      {"Building x", " (3s)", 16, "Building x (3s)"},
      {"Building x", " (3s)", 15, "Buildi... (3s)"},  // the last column stays free
      {"Building x", " (3s)", 10, "B... (3s)"},
      {"Building x", " (3s)", 9, "Building"},
      {"Building x", " (3s)", 8, "Buildin"},
      {"Building x", " (3s)", 1, ""},
      {"Building x", " (3s)", 0, "Building x (3s)"},  // not a terminal: nothing is cut
      {"Bäume über alles", " 1", 10, "Bäum... 1"},    // a column is a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head + "|" + c.tail + "|" + std::to_string(c.columns));
    EXPECT_EQ(FitLine(c.head, c.tail, c.columns), c.expected);
  }
}

}  // namespace
}  // namespace vorlane::term
