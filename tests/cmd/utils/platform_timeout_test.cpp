// VORLANE_READ_TIMEOUT bounds every request of the Kubernetes and Docker
// clients against a server that accepts and never answers; a watch is exempt.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "cmd/utils/docker.h"
#include "cmd/utils/kube/kube.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_server.h"

namespace vorlane::utils {
namespace {

using std::chrono::milliseconds;
using testing::ScopedEnv;

// Points the Kubernetes and Docker clients at a local scripted server that holds back its replies,
// and checks which calls the read time-out ends. The fixture prepares the home directory, the
// server and the variables; a test then scripts the paths it needs, creates a client and makes the
// call. List requests face this 6-second stall and must fail early, while a stop and a watch wait
// one second, longer than the 0.4 set for reads, and must still succeed.
constexpr milliseconds kStall{6000};

// The variables the clients read, cleared for the test's scope.
struct CleanEnvironment {
  // Settings of the machine running the tests would change the outcome: a proxy variable could
  // carry the requests away from the local server. The array size must grow with the list, or a
  // further entry does not compile.
  ScopedEnv vars[12] = {{"KUBECONFIG", std::nullopt},         {"HELM_KUBECONTEXT", std::nullopt},
                        {"HELM_KUBEAPISERVER", std::nullopt}, {"HTTP_PROXY", std::nullopt},
                        {"http_proxy", std::nullopt},         {"HTTPS_PROXY", std::nullopt},
                        {"https_proxy", std::nullopt},        {"DOCKER_CONTEXT", std::nullopt},
                        {"DOCKER_TLS_VERIFY", std::nullopt},  {"DOCKER_TLS", std::nullopt},
                        {"DOCKER_API_VERSION", std::nullopt}, {"DOCKER_CONFIG", std::nullopt}};
};

class PlatformReadTimeout : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_.file(".kube"));
    // The smallest config that resolves: the current context c leads to cluster c, which holds the
    // server's URL.
    testing::WriteFileText(home_.file(".kube/config"),
                           "current-context: c\nclusters: [{name: c, cluster: {server: '" +
                               server_.url() +
                               "'}}]\ncontexts: [{name: c, context: {cluster: c}}]\n");
  }

  double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  testing::TempDir home_;
  testing::ScriptedServer server_;
  CleanEnvironment clean_;
  // These initializers read home_ and server_, so both must stay declared above them; members are
  // built in order of declaration.
  ScopedEnv homeVar_{"HOME", home_.path()};
  ScopedEnv dockerHost_{"DOCKER_HOST", "tcp://127.0.0.1:" + std::to_string(server_.port())};
  ScopedEnv readTimeout_{"VORLANE_READ_TIMEOUT", "0.4"};
};

TEST_F(PlatformReadTimeout, AStalledKubernetesListFails) {
  // The held-back bodies are valid lists, so a client without a time-out would succeed after six
  // seconds and fail the ASSERT_FALSE below.
  server_.Stall("/api/v1/namespaces", kStall, R"({"items":[]})");
  server_.Stall("/api/v1/namespaces/db/pods", kStall, R"({"items":[]})");
  auto kube = NewKubeClient();
  ASSERT_TRUE(kube) << kube.error().message;
  // Both rounds share one client, so the second also shows that a timed-out request leaves it
  // usable.
  for (int i = 0; i < 2; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::string message;
    if (i == 0) {
      auto listed = (*kube)->ListNamespaces();
      ASSERT_FALSE(listed);
      message = listed.error().message;
    } else {
      auto listed = (*kube)->ListPods("db", "app=x");
      ASSERT_FALSE(listed);
      message = listed.error().message;
    }
    EXPECT_NE(message.find("the read time-out ended the request"), std::string::npos) << message;
    EXPECT_LT(secondsSince(start), 4.0);
  }
}

TEST_F(PlatformReadTimeout, AStalledDockerEngineFails) {
  // The version in this reply is the one that appears in the path of the stalled request.
  server_.Reply("/_ping", 200, "OK", {{"Api-Version", "1.41"}});
  server_.Stall("/v1.41/containers/json", kStall, "[]");
  auto docker = NewDockerClient();
  ASSERT_TRUE(docker) << docker.error().message;
  auto start = std::chrono::steady_clock::now();
  auto listed = (*docker)->ListContainers({});
  ASSERT_FALSE(listed);
  EXPECT_NE(listed.error().message.find("Cannot connect to the Docker engine at tcp://127.0.0.1:"),
            std::string::npos)
      << listed.error().message;
  // Four seconds leaves room for a slow machine yet stays below the six-second stall.
  EXPECT_LT(secondsSince(start), 4.0);
}

// The engine answers a stop only once the container has stopped, which may
// take its stop time-out: that much longer is allowed.
TEST_F(PlatformReadTimeout, AStopMayTakeTheContainersStopTime) {
  server_.Reply("/_ping", 200, "OK", {{"Api-Version", "1.41"}});
  server_.Stall("/v1.41/containers/c1/stop", milliseconds(1000), "", 204);
  auto docker = NewDockerClient();
  ASSERT_TRUE(docker) << docker.error().message;
  auto stopped = (*docker)->StopContainer("c1");
  EXPECT_TRUE(stopped) << stopped.error().message;
}

TEST_F(PlatformReadTimeout, AQuietWatchIsNotCutShort) {
  std::string running =
      R"({"type":"ADDED","object":{"kind":"Pod","metadata":{"name":"p"},"status":{"phase":"Running"}}})"
      "\n";
  server_.Stream("/api/v1/namespaces/db/pods", {{milliseconds(1000), running}});
  auto kube = NewKubeClient();
  ASSERT_TRUE(kube) << kube.error().message;
  std::vector<std::string> phases;
  kube::WatchLimits limits;
  limits.secondsLeft = [] { return 30; };
  auto st = (*kube)->WatchPods("db", "app=x", limits, [&](const kube::WatchEvent& ev) {
    phases.push_back(ev.phase);
    return false;
  });
  ASSERT_TRUE(st) << st.error().message;
  // One phase proves that the event sent after the quiet second was delivered, not merely that the
  // call returned without an error.
  EXPECT_EQ(phases, std::vector<std::string>{"Running"});
}

}  // namespace
}  // namespace vorlane::utils
