// The eventing generators ask in order and build one object.
#include <gtest/gtest.h>

#include "cmd/modules/eventing/eventing.h"
#include "tests/cmd/modules/spec_checks.h"
#include "tests/support/fake_survey.h"

namespace vorlane::modules::eventing {
namespace {

using input::Question;
using nlohmann::json;
using testing::ExpectGenerated;
using testing::ScopedSurvey;

using Script = std::vector<std::pair<std::string, std::string>>;

// Drives the eventing generators with scripted answers and compares the questions asked, their
// order and the spec object built. A Script pairs each expected question with its answer, so the
// same list both feeds the survey and states the order. The trigger and triggerObject helpers hold
// what the trigger cases share, leaving each case to state its source, its closing questions and
// its options. Further tests look at the kinds, options and defaults of questions and at an
// interrupted one.
struct GenCase {
  std::string name;
  Generator generator;
  Script answers;
  SpecObject want;
  // Empty means the generator should succeed; the failing cases set it and leave want empty.
  std::string error = "";
};

const std::string kTriggerApi = "/v1/config/projects/{project}/eventing/triggers/{id}";

// Builds a full trigger script around the two parts that vary: project and name, the source
// questions, the webhook url, then the tail. The order matters, as the test compares it with the
// order of asking. kCustom with a tail of one gives 2 + 2 + 1 + 1 = 6 questions.
Script trigger(Script source, Script tail) {
  Script s = {{"Enter project", "p"}, {"trigger name", "t1"}};
  s.insert(s.end(), source.begin(), source.end());
  s.push_back({"webhook url", "http://hook"});
  s.insert(s.end(), tail.begin(), tail.end());
  return s;
}

// The default retries and timeout are what a trigger gets when the advanced questions are skipped,
// and they equal the defaults those questions offer. The type is the plural "eventing-triggers"
// here, while the config, schema and rule cases use singular names.
SpecObject triggerObject(const std::string& type, json options, int retries = 3,
                         int timeout = 5000) {
  return {kTriggerApi,
          "eventing-triggers",
          {{"project", "p"}, {"id", "t1"}},
          json{{"type", type},
               {"url", "http://hook"},
               {"retries", retries},
               {"timeout", timeout},
               {"options", std::move(options)}}};
}

// The alias and the table name end up in the options as "db" and "col"; the file and custom
// sources leave the options an empty object.
const Script kDatabase = {{"Select source ", "Database"},
                          {"Select trigger operation", "DB_UPDATE"},
                          {"Enter Database Alias ", "db"},
                          {"Enter collection/table name", "users"}};
const Script kCustom = {{"Select source ", "Custom"}, {"Enter trigger type", "my-event"}};

// Only "y" or "Y" opens the advanced questions, so "yes" acts like "n" and keeps 3 and 5000. The
// numbers must parse as a whole: "+7" becomes 7 and "-1" is accepted, while "3 " and "5s" fail on
// what follows the digit. The bad retries case scripts no time-out answer, because the generator
// ends at the first number it cannot read.
std::vector<GenCase> cases() {
  return {
      {"config",
       generateEventingConfig,
       {{"Enter project", "p"}, {"Enter DB Alias", "db"}},
       {"/v1/config/projects/{project}/eventing/config/{id}",
        "eventing-config",
        {{"project", "p"}, {"id", "eventing-config"}},
        {{"dbAlias", "db"}, {"enabled", true}}}},
      {"database trigger without advanced settings", generateEventingTrigger,
       trigger(kDatabase, {{"Do you want advanced settings? (Y / n) ?", "n"}}),
       triggerObject("DB_UPDATE", {{"db", "db"}, {"col", "users"}})},
      {"custom trigger, yes is not advanced", generateEventingTrigger,
       trigger(kCustom, {{"Do you want advanced settings? (Y / n) ?", "yes"}}),
       triggerObject("my-event", json::object())},
      {"file trigger with advanced Y", generateEventingTrigger,
       trigger({{"Select source ", "File Storage"}, {"Select trigger operation", "FILE_DELETE"}},
               {{"Do you want advanced settings? (Y / n) ?", "Y"},
                {"Retries count", "+7"},
                {"Enter Timeout", "-1"}}),
       triggerObject("FILE_DELETE", json::object(), 7, -1)},
      {"retries that is not an integer",
       generateEventingTrigger,
       trigger(kCustom,
               {{"Do you want advanced settings? (Y / n) ?", "y"}, {"Retries count", "3 "}}),
       {},
       "invalid integer \"3 \""},
      {"time-out that is not an integer",
       generateEventingTrigger,
       trigger(kCustom, {{"Do you want advanced settings? (Y / n) ?", "y"},
                         {"Retries count", "3"},
                         {"Enter Timeout", "5s"}}),
       {},
       "invalid integer \"5s\""},
      {"schema",
       generateEventingSchema,
       {{"Enter Project ID", "p"}, {"Enter rule type", "ev"}, {"Enter Schema", "type ev {}"}},
       {"/v1/config/projects/{project}/eventing/schema/{id}",
        "eventing-schema",
        {{"project", "p"}, {"id", "ev"}},
        {{"schema", "type ev {}"}}}},
      {"rule",
       generateEventingRule,
       {{"Enter Project ID", "p"}, {"Enter rule type", "ev"}},
       {"/v1/config/projects/{project}/eventing/rules/{id}",
        "eventing-rule",
        {{"project", "p"}, {"id", "ev"}},
        {{"rule", "allow"}}}},
  };
}

TEST(EventingGenerators, AskInOrderAndBuildTheObject) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    ScopedSurvey survey;
    // The whole script is loaded before the generator runs, since the generator asks its questions
    // within that one call.
    for (const auto& [message, answer] : c.answers) survey->Answer(message, answer);
    auto got = c.generator();
    survey.ExpectAllUsed();
    std::vector<std::string> order;
    for (const auto& a : c.answers) order.push_back(a.first);
    // Comparing the complete lists catches a question that is missing, added or out of place, even
    // where the object would come out the same.
    EXPECT_EQ(survey->AskedMessages(), order);
    ExpectGenerated(got, c.want, c.error);
  }
}

TEST(EventingGenerators, QuestionKindsOptionsAndDefaults) {
  ScopedSurvey survey;
  for (const auto& [message, answer] :
       trigger(kDatabase, {{"Do you want advanced settings? (Y / n) ?", "y"},
                           {"Retries count", "3"},
                           {"Enter Timeout", "5000"}}))
    survey->Answer(message, answer);
  ASSERT_TRUE(generateEventingTrigger());
  const auto& q = survey->asked();
  // Two opening questions, four for the database, the url and three advanced ones make 10. That
  // fixes the indexes below: 2 is the source, 3 the operation, 7 the advanced question, 8 the
  // retries and 9 the time-out.
  ASSERT_EQ(q.size(), 10u);
  EXPECT_EQ(q[2].kind, Question::Kind::Select);
  EXPECT_EQ(q[2].options, (std::vector<std::string>{"Database", "File Storage", "Custom"}));
  EXPECT_EQ(q[3].options, (std::vector<std::string>{"DB_INSERT", "DB_UPDATE", "DB_DELETE"}));
  EXPECT_EQ(q[7].defaultValue, "n");
  EXPECT_EQ(q[8].defaultValue, "3");
  EXPECT_EQ(q[9].defaultValue, "5000");

  // This second survey takes over the questions while the first is still in scope, so its own
  // record starts at index 0 and index 3 is again the operation.
  ScopedSurvey files;
  for (const auto& [message, answer] :
       trigger({{"Select source ", "File Storage"}, {"Select trigger operation", "FILE_CREATE"}},
               {{"Do you want advanced settings? (Y / n) ?", "n"}}))
    files->Answer(message, answer);
  ASSERT_TRUE(generateEventingTrigger());
  // File storage offers no update operation, unlike the database source.
  EXPECT_EQ(files->asked()[3].options, (std::vector<std::string>{"FILE_CREATE", "FILE_DELETE"}));
}

TEST(EventingGenerators, InterruptedQuestionEndsTheGenerator) {
  ScopedSurvey survey;
  survey->Answer("Enter project", "p").Answer("trigger name", "t").Fail("Select source ");
  auto got = generateEventingTrigger();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "interrupt");
  // The interrupted question is counted too: project, name and source make 3, and nothing is asked
  // after it.
  EXPECT_EQ(survey->asked().size(), 3u);
}

}  // namespace
}  // namespace vorlane::modules::eventing
