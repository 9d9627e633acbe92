// The project generator's questions, defaults and secrets.
#include <gtest/gtest.h>

#include "cmd/modules/project/project.h"
#include "tests/support/capture_fd.h"
#include "tests/support/fake_survey.h"

namespace vorlane::modules::project {
namespace {

// Queues one answer for each of the four questions of a full run. The AES key is always k3y, so
// the spec check can name it, while id, name and timeout are the caller's.
void script(testing::FakeSurvey& s, const std::string& id, const std::string& name,
            const std::string& timeout) {
  s.Answer("Enter Project ID: ", id)
      .Answer("Enter Project Name: ", name)
      .Answer("Enter AES Key: ", "k3y")
      .Answer("Enter Graphql Query Timeout: ", timeout);
}

TEST(GenerateProjectTest, BuildsTheProjectFromAnswers) {
  testing::ScopedSurvey survey;
  script(survey.fake(), "proj", "proj", "10");  // what the defaults give
  auto object = generateProject();
  ASSERT_TRUE(object) << object.error().message;
  survey.ExpectAllUsed();
  const auto& q = survey->asked();
  ASSERT_EQ(q.size(), 4u);
  // The name's default is the id typed just before, so the first answer proj is offered again
  // here.
  EXPECT_EQ(q[1].defaultValue, "proj");
  EXPECT_EQ(q[3].defaultValue, "10");
  EXPECT_EQ(object->API, "/v1/config/projects/{project}");
  EXPECT_EQ(object->Type, "project");
  EXPECT_EQ(object->Meta, (std::map<std::string, std::string>{{"project", "proj"}}));
  const auto& spec = object->Spec;
  EXPECT_EQ(spec["id"], "proj");
  EXPECT_EQ(spec["name"], "proj");
  EXPECT_EQ(spec["aesKey"], "k3y");
  // nlohmann/json treats 10 and 10.0 as equal, so the type is checked apart from the value: the
  // typed text 10 has to end up as an integer.
  EXPECT_TRUE(spec["contextTimeGraphQL"].is_number_integer());
  EXPECT_EQ(spec["contextTimeGraphQL"], 10);
  ASSERT_EQ(spec["secrets"].size(), 1u);
  EXPECT_EQ(spec["secrets"][0]["isPrimary"], true);
  // The secret is generated, not asked for, so its length is checked here and its text is compared
  // with a second run's below.
  EXPECT_EQ(spec["secrets"][0]["secret"].get<std::string>().size(), 27u);
  EXPECT_EQ(spec.size(), 5u);

  testing::ScopedSurvey again;
  script(again.fake(), "proj", "other", "30");
  auto second = generateProject();
  ASSERT_TRUE(second);
  EXPECT_NE(second->Spec["secrets"][0]["secret"], spec["secrets"][0]["secret"]);
  EXPECT_EQ(second->Spec["name"], "other");
  EXPECT_EQ(second->Spec["contextTimeGraphQL"], 30);
}

TEST(GenerateProjectTest, Failures) {
  {
    testing::ScopedSurvey survey;
    // An empty id ends the run at once: one question is asked and the name is never reached.
    survey->Answer("Enter Project ID: ", std::string());
    testing::CaptureFd err(2);
    auto object = generateProject();
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error().message, "project id cannot be empty");
    EXPECT_EQ(survey->asked().size(), 1u);
  }
  {
    testing::ScopedSurvey survey;
    // The timeout is typed as text, and ten does not parse as a number; the error has to quote
    // what was typed.
    script(survey.fake(), "p", "p", "ten");
    auto object = generateProject();
    ASSERT_FALSE(object);
    EXPECT_NE(object.error().message.find("ten"), std::string::npos);
  }
  {
    testing::ScopedSurvey survey;
    survey->Answer("Enter Project ID: ", std::string("p")).Fail("Enter Project Name: ");
    EXPECT_EQ(generateProject().error().message, "interrupt");
  }
}

}  // namespace
}  // namespace vorlane::modules::project
