// The Engine API client against a private, real engine.
#include "lib/docker/client.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/docker_sandbox.h"

namespace vorlane::docker {
namespace {

using testing::DockerSandbox;

class DockerClient : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLANE_REQUIRE_DOCKER(docker_);
    ASSERT_TRUE(docker_.CreateNetwork("vorlane"));
    ASSERT_TRUE(docker_.CreateNetwork("other"));
    db_ = docker_.Run(
        {"--name", "vorlane--mydb", "--network", "vorlane", "-l", "app=addon", "-l", "name=mydb"});
    core_ =
        docker_.Create({"--name", "vorlane-runner", "--network", "vorlane", "-l", "app=vorlane"});
    side_ = docker_.Run(
        {"--name", "vorlane-side", "--network", "container:vorlane--mydb", "-l", "app=vorlane"});
    stranger_ = docker_.Run({"--name", "elsewhere", "--network", "other", "-l", "app=vorlane"});
  }

  std::unique_ptr<Client> connect(std::string version = "") {
    auto e = EndpointForHost(docker_.host(), {});
    EXPECT_TRUE(e) << e.error().message;
    e->apiVersion = version;
    auto c = Client::Connect(*e);
    EXPECT_TRUE(c) << c.error().message;
    return c ? std::move(*c) : nullptr;
  }

  static std::vector<std::string> names(const Result<std::vector<Container>>& listed) {
    EXPECT_TRUE(listed) << listed.error().message;
    std::vector<std::string> out;
    if (listed)
      for (const auto& c : *listed) out.push_back(c.names.empty() ? "?" : c.names.front());
    std::sort(out.begin(), out.end());
    return out;
  }

  DockerSandbox docker_;
  std::string db_, core_, side_, stranger_;
};

TEST_F(DockerClient, ListsWithFilters) {
  auto c = connect();
  ASSERT_TRUE(c);
  using V = std::vector<std::string>;
  struct Row {
    const char* label;
    bool all;
    Filters filters;
    V expected;
  };
  const std::vector<Row> rows = {
      {"running only", false, {}, V{"/elsewhere", "/vorlane--mydb", "/vorlane-side"}},
      {"all", true, {}, V{"/elsewhere", "/vorlane--mydb", "/vorlane-runner", "/vorlane-side"}},
      {"name is a pattern",
       true,
       {{"name", {"^/vorlane-[a-z]"}}},
       V{"/vorlane-runner", "/vorlane-side"}},
      {"network", true, {{"network", {"vorlane"}}}, V{"/vorlane--mydb", "/vorlane-runner"}},
      {"values of one key: any",
       true,
       {{"label", {"app=addon"}}, {"network", {"vorlane", "other"}}},
       V{"/vorlane--mydb"}},
      {"keys: all",
       true,
       {{"network", {"vorlane"}}, {"label", {"app=vorlane"}}},
       V{"/vorlane-runner"}},
      {"label present", true, {{"label", {"name"}}}, V{"/vorlane--mydb"}},
  };
  for (const Row& row : rows) {
    ListOptions options;
    options.all = row.all;
    options.filters = row.filters;
    EXPECT_EQ(names(c->ListContainers(options)), row.expected) << row.label;
  }

  auto listed = c->ListContainers({.filters = {{"name", {"mydb"}}}});
  ASSERT_TRUE(listed && listed->size() == 1);
  EXPECT_EQ(listed->front().id, db_);
  EXPECT_EQ(listed->front().state, "running");
  EXPECT_EQ(listed->front().labels, (Labels{{"app", "addon"}, {"name", "mydb"}}));

  auto bad = c->ListContainers({.filters = {{"colour", {"red"}}}});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("Error response from the Docker engine: "), std::string::npos)
      << bad.error().message;
}

TEST_F(DockerClient, StartInspectStop) {
  auto c = connect();
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->apiVersion().empty());

  auto stopped = c->InspectContainer(core_);
  ASSERT_TRUE(stopped) << stopped.error().message;
  EXPECT_FALSE(stopped->running);
  EXPECT_EQ(stopped->name, "/vorlane-runner");
  EXPECT_EQ(stopped->networks.count("vorlane"), 1u);
  EXPECT_EQ(stopped->networks.at("vorlane"), "");

  ASSERT_TRUE(c->StartContainer(core_));
  ASSERT_TRUE(c->StartContainer(core_)) << "a running container starts again without harm";
  auto started = c->InspectContainer(core_);
  ASSERT_TRUE(started);
  EXPECT_TRUE(started->running);
  EXPECT_EQ(started->labels.at("app"), "vorlane");
  EXPECT_EQ(started->networks.at("vorlane").rfind(
                docker_.subnet().substr(0, docker_.subnet().rfind('.') + 1), 0),
            0u)
      << started->networks.at("vorlane");

  auto side = c->InspectContainer(side_);
  ASSERT_TRUE(side);
  EXPECT_TRUE(side->networks.empty());
  EXPECT_EQ(side->networkMode, "container:" + db_);

  ASSERT_TRUE(c->StopContainer(side_));
  ASSERT_TRUE(c->StopContainer(side_)) << "stopping a stopped container succeeds";
  EXPECT_FALSE(c->InspectContainer(side_)->running);

  for (auto r : {c->StartContainer("nope"), c->StopContainer("nope")}) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Error response from the Docker engine: No such container: nope");
  }
  auto missing = c->InspectContainer("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "Error response from the Docker engine: No such container: nope");
}

TEST_F(DockerClient, ApiVersionFromTheSettingOrTheEngine) {
  auto negotiated = connect();
  ASSERT_TRUE(negotiated);
  auto fixed = connect("1.40");
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->apiVersion(), "1.40");
  EXPECT_TRUE(fixed->ListContainers({}));
  // A version the engine does not know is its error, told as such.
  auto future = connect("9.99");
  ASSERT_TRUE(future);
  auto listed = future->ListContainers({});
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().message.find("9.99"), std::string::npos) << listed.error().message;
}

TEST(DockerClientEngine, UnreachableEngineIsOneLineNamingIt) {
  testing::TempDir dir;
  const std::string socket = "unix://" + dir.path() + "/none.sock";
  const std::pair<std::string, std::string> hosts[] = {
      {socket, socket},
      {"tcp://127.0.0.1:1", "tcp://127.0.0.1:1"},
      // A password in the host is never shown.
      {"tcp://u:PASS@127.0.0.1:1", "tcp://127.0.0.1:1"},
  };
  for (const auto& [host, shown] : hosts) {
    auto e = EndpointForHost(host, {});
    ASSERT_TRUE(e);
    e->settings.connectTimeout = 5;
    auto c = Client::Connect(*e);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message.rfind("Cannot connect to the Docker engine at " + shown + ": ", 0),
              0u)
        << c.error().message;
    EXPECT_EQ(c.error().message.find('\n'), std::string::npos);
    EXPECT_EQ(c.error().message.find("PASS"), std::string::npos) << c.error().message;
  }
}

}  // namespace
}  // namespace vorlane::docker
