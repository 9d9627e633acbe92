// The real prompt seam and the direct questions, answered from a pipe put in
// place of standard input.
#include "cmd/utils/input/input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cmd/utils/input/direct.h"
#include "lib/term/term.h"
#include "tests/support/capture_fd.h"

namespace vorlane::input {
namespace {

// Puts a pipe holding `text` on fd 0 and captures fd 2 for the scope, and
// puts the originals back.
class ScopedStdio {
 public:
  explicit ScopedStdio(const std::string& text) {
    savedIn_ = dup(0);
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    EXPECT_EQ(write(p[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(p[1]);
    dup2(p[0], 0);
    close(p[0]);
  }
  ~ScopedStdio() {
    dup2(savedIn_, 0);
    close(savedIn_);
  }
  // What the questions wrote.
  std::string Err() { return err_.Text(); }

 private:
  int savedIn_ = -1;
  testing::CaptureFd err_{2};
};

// Whatever alternative the target held, the kind decides the one it gets.
TEST(Survey, AskOneStoresTheAlternativeOfTheKind) {
  struct Case {
    const char* name;
    Question question;
    std::string input;
    Answer before;
    Answer want;
  } cases[] = {
      {"input", Question::Input("Name", "bob"), "\n", Answer{true}, Answer{std::string("bob")}},
      {"password", Question::Password("Key"), "k\n", Answer{std::vector<std::string>{"x"}},
       Answer{std::string("k")}},
      {"select", Question::Select("Pick", {"a", "b"}, "b"), "\n", Answer{false},
       Answer{std::string("b")}},
      {"multi", Question::MultiSelect("Many", {"a", "b", "c"}, {"c"}), "a,c\n",
       Answer{std::string("x")}, Answer{std::vector<std::string>{"a", "c"}}},
      {"confirm", Question::Confirm("Ok?", true), "\n", Answer{std::string("no")}, Answer{true}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStdio io(c.input);
    Answer target = c.before;
    auto st = Survey().AskOne(c.question, &target);
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(target, c.want);
    EXPECT_NE(io.Err().find(c.question.message), std::string::npos);
  }
}

TEST(Survey, WrappersAndFailures) {
  {
    ScopedStdio io("ann\n2\n\nGET\n");
    EXPECT_EQ(AskString(Question::Input("Name")).value(), "ann");
    EXPECT_EQ(AskString(Question::Select("Pick", {"x", "y"})).value(), "y");
    EXPECT_EQ(AskBool(Question::Confirm("Ok?")).value(), false);
    EXPECT_EQ(AskList(Question::MultiSelect("M", {"GET", "PUT"})).value(),
              std::vector<std::string>{"GET"});
    EXPECT_NE(io.Err().find("? Ok? (y/N) "), std::string::npos) << io.Err();
  }
  {
    ScopedStdio io("");
    auto r = AskString(Question::Input("Name"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "interrupt");
  }
  {
    ScopedStdio io("z\n");
    auto r = AskString(Question::Select("Pick", {"x", "y"}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid answer \"z\": choose one of x, y");
  }
  Answer* none = nullptr;
  EXPECT_FALSE(Survey().AskOne(Question::Input("Name"), none));
}

TEST(Direct, AsksWithoutTheSeam) {
  class refusing : public inputInterface {
    Status AskOne(const Question&, Answer*) override { return Fail("seam used"); }
  };
  auto previous = SetSurvey(std::make_unique<refusing>());
  {
    ScopedStdio io("carol\npw\n\nyes\n");
    EXPECT_EQ(AskInputDirect("Enter username:").value(), "carol");
    EXPECT_EQ(AskPasswordDirect("Enter key:").value(), "pw");
    EXPECT_EQ(AskConfirmDirect("Continue", true).value(), true);
    EXPECT_EQ(AskConfirmDirect("Continue", false).value(), true);
    std::string err = io.Err();
    EXPECT_NE(err.find("? Enter username: "), std::string::npos) << err;
    EXPECT_NE(err.find("? Continue (Y/n) "), std::string::npos) << err;
    EXPECT_EQ(err.find("pw"), std::string::npos) << err;
  }
  {
    ScopedStdio io("");
    auto r = AskConfirmDirect("Continue", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "interrupt");
  }
  SetSurvey(std::move(previous));
}

// At the end of an input that is no terminal nobody can answer: the flag that can is named.
TEST(Survey, AnUnanswerableQuestionNamesTheFlagThatAnswersIt) {
  term::ScopedOverrides streams({.in = false, .err = false});
  const std::string tail = "\": the input is not a terminal and has ended; answer it with ";
  {
    ScopedStdio io("");
    auto r = AskConfirmDirect("Continue", false, "--yes");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "no answer to \"Continue" + tail + "--yes");
  }
  {
    ScopedStdio io("");
    auto q = Question::Select("Pick", {"a", "b"});
    q.answeredBy = "--pick";
    auto r = AskString(q);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "no answer to \"Pick" + tail + "--pick");
  }
  {
    // An answer that is given is taken as ever; a wrong one is no missing one.
    ScopedStdio io("y\nmaybe\n");
    EXPECT_EQ(AskConfirmDirect("Continue", false, "--yes").value(), true);
    auto wrong = AskConfirmDirect("Continue", false, "--yes");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message.find("no answer"), std::string::npos);
  }
  // A person at a terminal who breaks the question off has interrupted it.
  EXPECT_EQ(NoAnswerError(Error("interrupt"), "Continue", "").message, "interrupt");
  term::ScopedOverrides terminal({.in = true, .err = true});
  EXPECT_EQ(NoAnswerError(Error("interrupt"), "Continue", "--yes").message, "interrupt");
}

TEST(Survey, SetSurveyWithNothingReinstallsTheRealOne) {
  auto previous = SetSurvey(nullptr);
  ASSERT_NE(previous, nullptr);
  ScopedStdio io("v\n");
  EXPECT_EQ(AskString(Question::Input("Name")).value(), "v");
}

}  // namespace
}  // namespace vorlane::input
