// The state file: loaded at start, rewritten whole after every change.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/standin.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Names the state file both ways, first with the --state flag and then through the environment
// variable, so the second server also proves that the two lead to the same file.
TEST(StandinState, SurvivesARestart) {
  TempDir dir;
  std::string file = dir.file("state.json");
  {
    StandinServer server({.args = {"--state", file}});
    ASSERT_TRUE(server.running()) << server.error();
    std::string token = server.login();
    ASSERT_EQ(server.request("POST", "/v1/config/projects/p1", R"({"name": "One"})", token).status,
              200);
    ASSERT_EQ(server
                  .request("POST", "/v1/config/projects/p1/eventing/rules/e1",
                           R"({"rule": "allow"})", token)
                  .status,
              200);
    // Saved at once, not at exit.
    EXPECT_EQ(json::parse(ReadFileText(file), nullptr, false), server.state());
    // The first server has to be gone before the directory is listed and the second one opens the
    // file.
    EXPECT_EQ(server.stop(), 0);
  }
  // Only the state file: no temporary file left beside it.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "state.json");
  }
  // The name check in the loop passes on an empty directory, so the count proves that the file is
  // there.
  EXPECT_EQ(files, 1u);

  StandinServer again({.env = {{"VORLANE_STANDIN_STATE", file}}});
  ASSERT_TRUE(again.running()) << again.error();
  std::string token = again.login();
  // Reading through the API shows that the file was really loaded, for both the project and the
  // rule inside it.
  EXPECT_EQ(again.request("GET", "/v1/config/projects/*", "", token).json(),
            json::parse(R"({"result": [{"id": "p1", "name": "One"}]})"));
  EXPECT_EQ(again.request("GET", "/v1/config/projects/p1/eventing/rules", "", token).json(),
            json::parse(R"({"result": [{"id": "e1", "rule": "allow"}]})"));

  // Deleting the project takes rule e1 with it. Both kinds stay in the file as empty objects, and
  // the exact comparison would show anything left over.
  ASSERT_EQ(again.request("DELETE", "/v1/config/projects/p1", "{}", token).status, 200);
  EXPECT_EQ(json::parse(ReadFileText(file)),
            json::parse(R"({"resources": {"eventing-rule": {}, "project": {}}})"));
}

// The first text isn't JSON at all; the second parses, but has a number where the resources
// belong.
TEST(StandinState, RefusesAnUnreadableStateFile) {
  TempDir dir;
  for (std::string text : {"{not json", R"({"resources": 3})"}) {
    WriteFileText(dir.file("bad.json"), text);
    ProcOptions options;
    // A server that accepted the file would keep running, so the timeout stops the test from
    // hanging.
    options.timeout = std::chrono::seconds(10);
    auto result = RunProcess(StandinPath(), {"--state", dir.file("bad.json")}, options);
    EXPECT_NE(result.exitCode, 0) << text;
    // The message has to name the file, so that a user can tell which one was refused.
    EXPECT_NE(result.err.find("bad.json"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace vorlane::testing
