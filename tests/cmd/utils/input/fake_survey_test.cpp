/*
 * Tests the scripted fake for interactive prompts. While a ScopedSurvey lives, questions asked
 * through the input functions reach its fake, which matches them to scripted answers by message,
 * uses each answer once and records what was asked. When the guard ends, the earlier survey is
 * back in place, and an answer nobody asked for is reported as a test failure. Some tests provoke
 * such failures on purpose and catch them with the gtest-spi macro.
 */
#include "tests/support/fake_survey.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace vorlane::testing {
namespace {

using input::Question;

TEST(FakeSurvey, AnswersByMessageAndRecordsTheQuestions) {
  input::inputInterface* real = &input::Survey();
  {
    ScopedSurvey survey;
    EXPECT_NE(&input::Survey(), real);
    // Two answers share the message Enter name: they are handed out in the order scripted, first
    // and then second.
    survey->Answer("Select database choice ", std::string("mysql"))
        .Answer("Enter name", std::string("first"))
        .Answer("Enter name", std::string("second"))
        .Answer("Methods", std::vector<std::string>{"GET"})
        .Answer("Sure?", true);
    EXPECT_EQ(
        input::AskString(Question::Select("Select database choice ", {"mongo", "mysql"}, "mongo"))
            .value(),
        "mysql");
    EXPECT_EQ(input::AskString(Question::Input("Enter name")).value(), "first");
    EXPECT_EQ(input::AskString(Question::Input("Enter name", "d")).value(), "second");
    EXPECT_EQ(input::AskList(Question::MultiSelect("Methods", {"GET", "PUT"}, {"PUT"})).value(),
              std::vector<std::string>{"GET"});
    EXPECT_TRUE(input::AskBool(Question::Confirm("Sure?")).value());

    EXPECT_EQ(survey->AskedMessages(),
              (std::vector<std::string>{"Select database choice ", "Enter name", "Enter name",
                                        "Methods", "Sure?"}));
    // The questions are kept in the order asked, so index 2 is the second Enter name, the one with
    // default d, and index 3 is Methods.
    const auto& asked = survey->asked();
    EXPECT_EQ(asked[0].options, (std::vector<std::string>{"mongo", "mysql"}));
    EXPECT_EQ(asked[0].defaultValue, "mongo");
    EXPECT_EQ(asked[2].defaultValue, "d");
    EXPECT_EQ(asked[3].defaults, std::vector<std::string>{"PUT"});
    EXPECT_TRUE(survey->Unused().empty());
    survey.ExpectAllUsed();
  }
  EXPECT_EQ(&input::Survey(), real);
}

TEST(FakeSurvey, FailsWhereARealPromptWouldNotAnswer) {
  ScopedSurvey survey;
  // AllowUnexpected lets a question without a script come back as an error from AskOne instead of
  // failing the test, so the cases can check the message.
  survey->AllowUnexpected()
      .Answer("Pick", std::string("zzz"))
      .Answer("Ok?", std::string("yes"))
      .Fail("Stop");
  // The order of the cases matters: Stop is scripted once, so its first question yields interrupt
  // and its second finds nothing left.
  struct Case {
    Question question;
    std::string error;
  } cases[] = {
      {Question::Input("Other"), "fake survey: unexpected question \"Other\""},
      {Question::Select("Pick", {"a"}),
       "fake survey: answer \"zzz\" to \"Pick\" is not one of its options"},
      {Question::Confirm("Ok?"), "fake survey: scripted answer to \"Ok?\" has the wrong type"},
      {Question::Input("Stop"), "interrupt"},
      {Question::Input("Stop"), "fake survey: unexpected question \"Stop\""},  // used up
  };
  for (const auto& c : cases) {
    input::Answer a;
    auto st = input::Survey().AskOne(c.question, &a);
    ASSERT_FALSE(st) << c.question.message;
    EXPECT_EQ(st.error().message, c.error);
  }
}

TEST(FakeSurvey, AnUnexpectedQuestionOrAnUnusedAnswerFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScopedSurvey survey;
        input::Answer a;
        (void)input::Survey().AskOne(Question::Input("Other"), &a);
      },
      "unexpected question \"Other\"");
  // Nothing is asked here, so the failure comes from the guard's destructor; the braces make it
  // run inside the macro, which expects exactly one failure.
  EXPECT_NONFATAL_FAILURE(
      {
        ScopedSurvey survey;
        survey->Answer("Never", std::string("x"));
      },
      "scripted answer to \"Never\" was never asked for");
}

TEST(FakeSurvey, OutsideOptionsWhenAllowed) {
  ScopedSurvey survey;
  survey->AllowAnswersOutsideOptions().Answer("Pick", std::string("zzz"));
  EXPECT_EQ(input::AskString(Question::Select("Pick", {"a"})).value(), "zzz");
}

TEST(FakeSurvey, ReportsUnusedAnswers) {
  ScopedSurvey survey;
  survey->Answer("Never asked", std::string("x")).Answer("Asked", std::string("y"));
  // Uses up one of the two answers, so that Unused must name the other alone.
  ASSERT_TRUE(input::AskString(Question::Input("Asked")));
  EXPECT_EQ(survey->Unused(), std::vector<std::string>{"Never asked"});
  EXPECT_NONFATAL_FAILURE(survey.ExpectAllUsed(), "\"Never asked\" was never asked for");
}

TEST(FakeSurvey, NestedGuardsRestoreInOrder) {
  input::inputInterface* real = &input::Survey();
  {
    ScopedSurvey outer;
    // Kept to show that the end of inner brings back outer's survey and not the real one.
    input::inputInterface* outerSeam = &input::Survey();
    {
      ScopedSurvey inner;
      EXPECT_EQ(&input::Survey(), &inner.fake());
    }
    EXPECT_EQ(&input::Survey(), outerSeam);
  }
  EXPECT_EQ(&input::Survey(), real);
}

}  // namespace
}  // namespace vorlane::testing
