// The generators ask their questions in order and build one object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "cmd/modules/database/database.h"
#include "tests/cmd/modules/spec_checks.h"
#include "tests/support/fake_survey.h"

namespace vorlane::modules::database {
namespace {

using input::Question;
using nlohmann::json;
using testing::ExpectGenerated;
using testing::ScopedSurvey;

// A question as asked: its message, kind and default.
struct Asked {
  std::string message;
  Question::Kind kind = Question::Kind::Input;
  std::string def;
};
using Script = std::vector<std::pair<std::string, std::string>>;

struct GenCase {
  std::string name;
  Generator generator;
  Script answers;
  std::vector<Asked> asked;  // checked in full when not empty
  SpecObject want;
  std::string error;
};

json allow() { return {{"rule", "allow"}}; }

const std::string kConfigApi = "/v1/config/projects/{project}/database/{dbAlias}/config/{id}";
const std::string kRuleApi =
    "/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules";
const json kAllRules = {
    {"create", allow()}, {"delete", allow()}, {"read", allow()}, {"update", allow()}};

std::vector<GenCase> cases() {
  using K = Question::Kind;
  const Script rule = {
      {"Enter Project ID", "p"}, {"Enter Collection Name", "users"}, {"Enter DB Alias", "db"}};
  auto ruleWith = [&](const std::string& realtime) {
    Script s = rule;
    s.push_back({"Is Realtime enabled (Y / n) ?", realtime});
    return s;
  };
  auto ruleObject = [](bool realtime) {
    return SpecObject{kRuleApi,
                      "db-rules",
                      {{"project", "p"}, {"col", "users"}, {"dbAlias", "db"}},
                      {{"isRealtimeEnabled", realtime}, {"rules", kAllRules}}};
  };
  return {
      {"config with the postgres choice",
       generateDBConfig,
       {{"Enter Project ID", "p"},
        {"Select database choice ", "postgres"},
        {"Enter Database Connection String ", "postgres://x"},
        {"Enter DB Alias", "pg"}},
       {{"Enter Project ID", K::Input, ""},
        {"Select database choice ", K::Select, ""},
        {"Enter Database Connection String ", K::Input,
         "postgres://postgres:changeme-pg-pass@localhost:5432/postgres?sslmode=disable"},
        {"Enter DB Alias", K::Input, "postgres"}},
       {kConfigApi,
        "db-config",
        {{"project", "p"}, {"dbAlias", "pg"}, {"id", "pg-config"}},
        {{"conn", "postgres://x"}, {"enabled", true}, {"isPrimary", false}, {"type", "postgres"}}}},
      {"config outside the choices",
       generateDBConfig,
       {{"Enter Project ID", "p"}, {"Select database choice ", "oracle"}},
       {},
       {},
       "Invalid choice"},
      {"rule realtime Y",
       generateDBRule,
       ruleWith("Y"),
       {{"Enter Project ID"},
        {"Enter Collection Name"},
        {"Enter DB Alias"},
        {"Is Realtime enabled (Y / n) ?", K::Input, "n"}},
       ruleObject(true)},
      {"rule realtime yes is false", generateDBRule, ruleWith("yes"), {}, ruleObject(false)},
      {"rule realtime n", generateDBRule, ruleWith("n"), {}, ruleObject(false)},
      {"schema",
       generateDBSchema,
       {{"Enter Project ", "p"},
        {"Enter Collection ", "c"},
        {"Enter DB Alias", "d"},
        {"Enter Schema", "type c { id: ID! }"}},
       {{"Enter Project "}, {"Enter Collection "}, {"Enter DB Alias"}, {"Enter Schema"}},
       {"/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/schema/mutate",
        "db-schema",
        {{"project", "p"}, {"col", "c"}, {"dbAlias", "d"}},
        {{"schema", "type c { id: ID! }"}}}},
      {"prepared query splits arguments untrimmed",
       generateDBPreparedQuery,
       {{"Enter Project: ", "p"},
        {"Enter DB Alias: ", "d"},
        {"Enter Prepared Query Name: ", "q"},
        {"Enter SQL query: ", "select * from t"},
        {"Enter arguments by comma seperated value: ", "args.a, args.b"}},
       {{"Enter Project: "},
        {"Enter DB Alias: "},
        {"Enter Prepared Query Name: "},
        {"Enter SQL query: ", K::Input, "select * from users"},
        {"Enter arguments by comma seperated value: ", K::Input, "args.id"}},
       {"/v1/config/projects/{project}/database/{dbAlias}/prepared-queries/{id}",
        "db-prepared-query",
        {{"project", "p"}, {"dbAlias", "d"}, {"id", "q"}},
        {{"sql", "select * from t"}, {"rule", allow()}, {"args", {"args.a", " args.b"}}}}},
  };
}

TEST(DatabaseGenerators, AskInOrderAndBuildTheObject) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    ScopedSurvey survey;
    survey->AllowAnswersOutsideOptions();
    for (const auto& [message, answer] : c.answers) survey->Answer(message, answer);
    auto got = c.generator();
    survey.ExpectAllUsed();
    if (!c.asked.empty()) {
      const auto& asked = survey->asked();
      ASSERT_EQ(asked.size(), c.asked.size());
      for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].message, c.asked[i].message);
        EXPECT_EQ(asked[i].kind, c.asked[i].kind) << asked[i].message;
        EXPECT_EQ(asked[i].defaultValue, c.asked[i].def) << asked[i].message;
      }
    }
    ExpectGenerated(got, c.want, c.error);
  }
}

TEST(DatabaseGenerators, DefaultConnectionPerChoice) {
  const std::vector<std::pair<std::string, std::string>> want = {
      {"mongo", "mongodb://localhost:27017"},
      {"mysql", "root:changeme-123@tcp(localhost:3306)/"},
      {"sqlserver",
       "Data Source=localhost,1433;Initial Catalog=master;User ID=yourID;Password=Changeme-Sql14;"},
      {"embedded", "Data.db"},
  };
  for (const auto& [choice, conn] : want) {
    SCOPED_TRACE(choice);
    ScopedSurvey survey;
    survey->Answer("Enter Project ID", "p").Answer("Select database choice ", choice);
    survey->Answer("Enter Database Connection String ", conn).Answer("Enter DB Alias", choice);
    auto got = generateDBConfig();
    ASSERT_TRUE(got) << got.error().message;
    const auto& asked = survey->asked();
    EXPECT_EQ(asked[1].options,
              (std::vector<std::string>{"mongo", "mysql", "postgres", "sqlserver", "embedded"}));
    EXPECT_EQ(asked[2].defaultValue, conn);
    EXPECT_EQ(asked[3].defaultValue, choice);
    EXPECT_EQ(got->Meta.at("id"), choice + "-config");
  }
}

TEST(DatabaseGenerators, SamplePasswordsComeFromSettings) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"mysql", "VORLANE_SAMPLE_MYSQL_PASSWORD", "root:s3cret@tcp(localhost:3306)/"},
      {"postgres", "VORLANE_SAMPLE_POSTGRES_PASSWORD",
       "postgres://postgres:s3cret@localhost:5432/postgres?sslmode=disable"},
      {"sqlserver", "VORLANE_SAMPLE_SQLSERVER_PASSWORD",
       "Data Source=localhost,1433;Initial Catalog=master;User ID=yourID;Password=s3cret;"},
  };
  for (const auto& [choice, setting, conn] : cases) {
    SCOPED_TRACE(choice);
    setenv(setting.c_str(), "s3cret", 1);
    ScopedSurvey survey;
    survey->Answer("Enter Project ID", "p").Answer("Select database choice ", choice);
    survey->Answer("Enter Database Connection String ", conn).Answer("Enter DB Alias", choice);
    auto got = generateDBConfig();
    unsetenv(setting.c_str());
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(survey->asked()[2].defaultValue, conn);
  }
}

TEST(DatabaseGenerators, InterruptedQuestionEndsTheGenerator) {
  const std::vector<std::pair<Generator, std::string>> cases = {
      {generateDBConfig, "Enter Project ID"},
      {generateDBRule, "Enter Project ID"},
      {generateDBSchema, "Enter Project "},
      {generateDBPreparedQuery, "Enter Project: "},
  };
  for (const auto& [generator, first] : cases) {
    SCOPED_TRACE(first);
    ScopedSurvey survey;
    survey->Fail(first, "interrupt");
    auto got = generator();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "interrupt");
    EXPECT_EQ(survey->asked().size(), 1u);
  }
}

}  // namespace
}  // namespace vorlane::modules::database
