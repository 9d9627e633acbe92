// Projects: the list every account reads, apply, and delete with everything inside.
#include <gtest/gtest.h>

#include "tests/support/standin.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Keeps the order of the reply, so comparing the ids checks the order as well. The reply must have
// a "result" key, because operator[] on a const json can't add a missing one.
std::vector<std::string> ids(const json& reply) {
  std::vector<std::string> out;
  for (const auto& item : reply["result"]) out.push_back(item["id"]);
  return out;
}

// Runs one project through its whole life on a single server, so each step depends on what the
// earlier ones stored.
TEST(StandinProjects, ApplyListAndDelete) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  auto send = [&](const std::string& method, const std::string& target, const std::string& body) {
    return server.request(method, target, body, token);
  };

  // The "*" stands for all projects, and a new server answers it with an empty list.
  EXPECT_EQ(send("GET", "/v1/config/projects/*", "{}").json(), json::parse(R"({"result": []})"));
  // The path names the project; an id in the body cannot move it elsewhere.
  EXPECT_EQ(send("POST", "/v1/config/projects/p1", R"({"id": "p1", "name": "One"})").status, 200);
  EXPECT_EQ(send("POST", "/v1/config/projects/p2", R"({"id": "zz", "name": "Two"})").status, 200);

  // p2 appears under its path name, which shows that the "zz" in its body was overruled.
  EXPECT_EQ(ids(send("GET", "/v1/config/projects/*", "{}").json()),
            (std::vector<std::string>{"p1", "p2"}));
  auto one = send("GET", "/v1/config/projects/p1", "{}").json();
  EXPECT_EQ(one, json::parse(R"({"result": [{"id": "p1", "name": "One"}]})"));
  // The id parameter narrows the "*" selection from two projects to one.
  EXPECT_EQ(ids(send("GET", "/v1/config/projects/*?id=p2", "{}").json()),
            (std::vector<std::string>{"p2"}));
  // With both, the path selects and the id filters.
  EXPECT_TRUE(ids(send("GET", "/v1/config/projects/p1?id=p2", "{}").json()).empty());
  // Reading an unknown project gives an empty result, unlike deleting one, which gives 404 below.
  EXPECT_TRUE(ids(send("GET", "/v1/config/projects/nope", "{}").json()).empty());

  // Re-applying replaces.
  EXPECT_EQ(send("POST", "/v1/config/projects/p1", R"({"name": "Uno"})").status, 200);
  // The new body had no id and still reached p1, again because the path names the project.
  EXPECT_EQ(send("GET", "/v1/config/projects/p1", "").json()["result"][0]["name"], "Uno");

  // Two kinds of bad body: text that isn't JSON, and valid JSON that isn't an object.
  EXPECT_EQ(send("POST", "/v1/config/projects/p1", "not json").status, 400);
  EXPECT_EQ(send("POST", "/v1/config/projects/p1", "[1]").status, 400);

  EXPECT_EQ(send("DELETE", "/v1/config/projects/p1", "{}").status, 200);
  EXPECT_EQ(ids(send("GET", "/v1/config/projects/*", "").json()), (std::vector<std::string>{"p2"}));
  // The first delete removed p1, so repeating it must report an error instead of succeeding
  // quietly.
  auto again = send("DELETE", "/v1/config/projects/p1", "{}");
  EXPECT_EQ(again.status, 404);
  EXPECT_TRUE(again.json()["error"].is_string());
}

// Both projects get a trigger with the same id, t1. A delete that matched on the trigger id alone
// would also hit p2 and fail the checks at the end.
TEST(StandinProjects, DeletingAProjectRemovesWhatItHolds) {
  StandinServer server;
  ASSERT_TRUE(server.running()) << server.error();
  std::string token = server.login();
  for (std::string p : {"p1", "p2"}) {
    ASSERT_EQ(server.request("POST", "/v1/config/projects/" + p, "{}", token).status, 200);
    ASSERT_EQ(server
                  .request("POST", "/v1/config/projects/" + p + "/eventing/triggers/t1",
                           R"({"type": "DB_INSERT"})", token)
                  .status,
              200);
  }
  ASSERT_EQ(server.request("DELETE", "/v1/config/projects/p1", "{}", token).status, 200);
  // The state groups resources by kind, and a trigger's key joins project and id, as in "p2/t1".
  auto left = server.state()["resources"];
  EXPECT_EQ(left["project"].size(), 1u);
  EXPECT_EQ(left["eventing-trigger"].size(), 1u);
  EXPECT_TRUE(left["eventing-trigger"].contains("p2/t1")) << left.dump();
}

}  // namespace
}  // namespace vorlane::testing
