// Runner replica status and the log stream.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>

#include "tests/support/standin.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Each test gets its own server with project p1 holding service greeter in two versions. v1 asks
// for two replicas and v2 leaves the scale out, so the status test can tell a given count from the
// default. GoogleTest builds a new fixture per test, so changes made in one test don't reach the
// next.
class StandinRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.running()) << server_.error();
    token_ = server_.login();
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can count on both
    // versions being there.
    ASSERT_EQ(server_
                  .request("POST", "/v1/runner/p1/services/greeter/v1",
                           R"({"scale": {"replicas": 2}, "tasks": [{"id": "greeter"}]})", token_)
                  .status,
              202);
    ASSERT_EQ(
        server_.request("POST", "/v1/runner/p1/services/greeter/v2", R"({"tasks": []})", token_)
            .status,
        202);
  }
  StandinServer server_;
  std::string token_;
};

// Only text ended by a newline counts as a line: "a\nb" gives just "a". The follow test relies on
// this, as a chunk may stop in the middle of a line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  return out;
}

// v1 wants two replicas, yet one entry is expected, with an id made of service and version. The
// whole JSON is compared, so order and extra fields matter too.
TEST_F(StandinRunner, StatusListsOneReplicaPerServiceVersion) {
  auto status = server_.request("GET", "/v1/runner/p1/services/status", "{}", token_).json();
  EXPECT_EQ(status, json::parse(R"({"result": [
      {"serviceId": "greeter", "version": "v1", "desiredReplicas": 2,
       "replicas": [{"id": "greeter--v1", "status": "running"}]},
      {"serviceId": "greeter", "version": "v2", "desiredReplicas": 1,
       "replicas": [{"id": "greeter--v2", "status": "running"}]}]})"));
  // Nothing was applied to p2, and the answer is an empty list, not an error.
  EXPECT_EQ(server_.request("GET", "/v1/runner/p2/services/status", "", token_).json(),
            json::parse(R"({"result": []})"));
}

TEST_F(StandinRunner, LogsEndUnlessFollowed) {
  // The time filters are sent empty and must not cut anything: with an empty tail as well, all ten
  // backlog lines come back.
  const std::string base = "/v1/runner/p1/services/logs?replicaId=greeter--v1&since=&since-time=";
  auto all = server_.request("GET", base + "&tail=&taskId=greeter", "", token_);
  EXPECT_EQ(all.status, 200);
  auto got = lines(all.body);
  ASSERT_EQ(got.size(), 10u) << all.body;
  EXPECT_NE(got[0].find("greeter--v1"), std::string::npos);
  EXPECT_NE(got[0].find("task greeter"), std::string::npos);
  EXPECT_EQ(lines(server_.request("GET", base + "&tail=3&taskId=", "", token_).body).size(), 3u);

  auto unknown =
      server_.request("GET", "/v1/runner/p1/services/logs?replicaId=nope--v1", "", token_);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.json()["error"].is_string());
  // Leaving out the replica id is a bad request (400), while an id that matches no replica is not
  // found (404).
  EXPECT_EQ(server_.request("GET", "/v1/runner/p1/services/logs", "", token_).status, 400);
}

TEST_F(StandinRunner, FollowedLogsKeepComingUntilTheClientLeaves) {
  httplib::Client client("127.0.0.1", server_.port());
  // This bounds a silent stream. The ten-second check below runs only when data arrives, so it
  // can't end a wait by itself.
  client.set_read_timeout(5);
  std::string received;
  auto start = std::chrono::steady_clock::now();
  // Returning false from the receiver makes httplib drop the connection. That is the planned way
  // out here, so the result of Get is not looked at.
  client.Get("/v1/runner/p1/services/logs?follow=true&replicaId=greeter--v1&tail=1",
             {{"Authorization", "Bearer " + token_}}, [&](const char* data, size_t size) {
               received.append(data, size);
               // Leave after the backlog line and three more.
               return lines(received).size() < 4 &&
                      std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
             });
  auto got = lines(received);
  ASSERT_EQ(got.size(), 4u) << received;
  EXPECT_NE(got[0].find("line 10"), std::string::npos) << got[0];
  EXPECT_NE(got[3].find("line 13"), std::string::npos) << got[3];
  // The server carries on serving after the client hung up.
  EXPECT_EQ(server_.request("GET", "/v1/runner/p1/services/status", "", token_).status, 200);
}

}  // namespace
}  // namespace vorlane::testing
