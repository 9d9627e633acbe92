// The resource chooser: prefix matching, the single-id shortcut and the warning.
#include <gtest/gtest.h>

#include "cmd/utils/filter/filter.h"
#include "lib/term/term.h"
#include "tests/support/capture_fd.h"
#include "tests/support/fake_survey.h"

namespace vorlane::filter {
namespace {

constexpr const char* kQuestion = "Choose the resource ID: ";

// Serves two checks: as text somewhere in standard error, and as the exact message of the returned
// error.
constexpr const char* kNoMatch = "Warning! No resource found for prefix provided, showing all";

TEST(DeleteOptionsTest, Cases) {
  // One call of DeleteOptions: the prefix and ids passed in, the options the question should show,
  // the scripted answer and the id expected back. The defaults describe a run on a terminal
  // without a warning.
  struct Case {
    std::string name, prefix;
    std::vector<std::string> ids;
    std::vector<std::string> options;  // empty: no question
    std::string answer, result;
    bool warns = false;
    bool terminal = true;
  };
  std::vector<Case> cases = {
      {"prefix ignores case", "AB", {"abc", "xyz"}, {"abc"}, "abc", "abc"},
      {"a single match is still asked", "x", {"abc", "xyz", "q"}, {"xyz"}, "xyz", "xyz"},
      {"a single match is asked without a terminal too",
       "x",
       {"abc", "xyz"},
       {"xyz"},
       "xyz",
       "xyz",
       false,
       false},
      {"several matches in order", "a", {"ab", "b", "AC"}, {"ab", "AC"}, "AC", "AC"},
      {"single id, no match, asked on a terminal", "q", {"abc"}, {"abc"}, "abc", "abc", true},
      {"single id, empty prefix", "", {"abc"}, {}, "", "abc"},
      {"single id, empty prefix, no terminal", "", {"abc"}, {}, "", "abc", false, false},
      {"empty prefix shows all", "", {"a", "b"}, {"a", "b"}, "b", "b"},
      {"no match shows all with a warning", "z", {"a", "b"}, {"a", "b"}, "a", "a", true},
      {"duplicates kept", "", {"a", "a"}, {"a", "a"}, "a", "a"},
  };
  for (const auto& c : cases) {
    // Input and standard error are switched together, so a case is either on a terminal with both
    // or with neither.
    term::ScopedOverrides streams({.in = c.terminal, .err = c.terminal});
    testing::ScopedSurvey survey;
    // An answer is queued just where a question is expected; the cases without options have to
    // return the single id unasked.
    if (!c.options.empty()) survey->Answer(kQuestion, c.answer);
    testing::CaptureFd err(2);
    auto chosen = DeleteOptions(c.prefix, c.ids);
    std::string log = err.Text();
    ASSERT_TRUE(chosen) << c.name << ": " << chosen.error().message;
    EXPECT_EQ(*chosen, c.result) << c.name;
    if (c.options.empty()) {
      EXPECT_TRUE(survey->asked().empty()) << c.name;
    } else {
      ASSERT_EQ(survey->asked().size(), 1u) << c.name;
      EXPECT_EQ(survey->asked()[0].kind, input::Question::Kind::Select);
      EXPECT_EQ(survey->asked()[0].options, c.options) << c.name;
      // The first option shown is the default, so for ab and AC it is ab.
      EXPECT_EQ(survey->asked()[0].defaultValue, c.options[0]) << c.name;
    }
    // Comparing the two booleans checks both ways: the warning must appear where warns is set and
    // stay away elsewhere.
    EXPECT_EQ(log.find(kNoMatch) != std::string::npos, c.warns) << c.name << ": " << log;
  }
}

// A script that retries a delete must not remove another object: a prefix that matches
// nothing picks nothing without a terminal, however many ids there are.
TEST(DeleteOptionsTest, NoMatchWithoutATerminalFailsAndAsksNothing) {
  // One id and two ids are both tried, since the shortcut for a single id must not apply once a
  // prefix was typed: gone against other has to fail rather than return other.
  for (const std::vector<std::string>& ids :
       {std::vector<std::string>{"other"}, std::vector<std::string>{"a", "b"}}) {
    term::ScopedOverrides streams({.in = false, .err = false});
    testing::ScopedSurvey survey;
    testing::CaptureFd err(2);
    auto chosen = DeleteOptions("gone", ids);
    std::string log = err.Text();
    ASSERT_FALSE(chosen) << *chosen;
    EXPECT_EQ(chosen.error().message, kNoMatch);
    EXPECT_TRUE(survey->asked().empty());
    EXPECT_NE(log.find(kNoMatch), std::string::npos) << log;
  }
}

TEST(DeleteOptionsTest, NothingToChooseAndInterrupts) {
  testing::ScopedSurvey survey;
  testing::CaptureFd err(2);
  // An empty list is an error even with an empty prefix, and it comes before any question.
  auto none = DeleteOptions("", {});
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().message.find("No resource found"), std::string::npos);
  EXPECT_TRUE(survey->asked().empty());

  // Two ids with an empty prefix force a question, so the scripted interrupt is reached; a single
  // id would be returned unasked.
  survey->Fail(kQuestion);
  auto interrupted = DeleteOptions("", {"a", "b"});
  ASSERT_FALSE(interrupted);
  EXPECT_EQ(interrupted.error().message, "interrupt");
}

}  // namespace
}  // namespace vorlane::filter
