// `deploy` on a private real Docker engine with a real registry: the image is
// built and pushed, and the service applied to the stand-in server once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "tests/cmd/modules/deploy/service_file.h"
#include "tests/support/cli_session.h"
#include "tests/support/docker_sandbox.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Runs the `deploy` command from a source directory holding a Dockerfile and a service.yaml, then
// checks the command's messages, the registry, the local images and the requests the server
// received. SetUp settles the Docker sandbox first, then signs in, then writes the build context,
// since the directory lies under the home that the tests run with. Each test names an image,
// writes the service file for it and calls deploy(), so the image reference alone decides whether
// the push can succeed.
class DeployDockerTest : public SignedInCli {
 protected:
  void SetUp() override {
    if (docker_.unavailable()) GTEST_SKIP() << docker_.error();
    ASSERT_TRUE(docker_.running()) << "docker sandbox: " << docker_.error();
    ASSERT_FALSE(docker_.registry().empty());
    SignedInCli::SetUp();
    // A fatal assertion inside the base SetUp returns only from that function, so without this
    // check the lines below would go on with a half-made session.
    if (HasFatalFailure()) return;
    src_ = home_.file("src");
    std::filesystem::create_directories(src_);
    WriteFileText(
        src_ + "/Dockerfile",
        "FROM " + docker_.image() + "\nCOPY hello.txt /hello.txt\nCMD [\"cat\", \"/hello.txt\"]\n");
    WriteFileText(src_ + "/hello.txt", "hello\n");
  }

  ProcResult deploy() {
    ProcOptions o;
    o.env = {{"HOME", home_.path()}};
    o.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    o.cwd = src_;
    o.timeout = std::chrono::seconds(180);
    // Comes after the assignments above, which replace whole fields and would wipe out anything
    // set in them earlier.
    docker_.ApplyTo(o);
    return RunCli({"deploy"}, o);
  }

  DockerSandbox docker_{{.registry = true}};
  std::string src_;
};

TEST_F(DeployDockerTest, BuildsPushesAndAppliesTheService) {
  const std::string image = docker_.registry() + "/myproject-greeter:v1";
  WriteFileText(src_ + "/service.yaml", serviceObject("greeter", "greeter", image));
  auto r = deploy();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Building docker image (" + image + ")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Pushing docker image (" + image + ")"), std::string::npos) << r.err;

  auto tags = RunProcess("/usr/bin/curl",
                         {"-sf", "--max-time", "5",
                          "http://" + docker_.registry() + "/v2/myproject-greeter/tags/list"});
  ASSERT_EQ(tags.exitCode, 0) << tags.err;
  EXPECT_EQ(json::parse(tags.out, nullptr, false)["tags"], json::array({"v1"})) << tags.out;

  int logins = 0;
  // Taken before the test's own GET below, so the list holds what `deploy` sent: a single apply,
  // with sign-ins counted apart in logins.
  EXPECT_EQ(calls(&logins),
            std::vector<std::string>{"POST /v1/runner/myproject/services/greeter/v1"});
  EXPECT_EQ(logins, 1);
  auto stored = server_.request("GET", "/v1/runner/myproject/services", "", token_).json();
  ASSERT_EQ(stored["result"].size(), 1u) << stored.dump();
  EXPECT_EQ(stored["result"][0]["tasks"][0]["docker"]["image"], image);

  // The image runs as built.
  auto ran = docker_.Docker({"run", "--rm", "--pull=never", image});
  // The text travels from hello.txt through COPY into the image and out through the `cat` CMD;
  // with --pull=never docker must use the local image and may not fetch it from the registry.
  EXPECT_EQ(ran.out, "hello\n") << ran.err;
}

TEST_F(DeployDockerTest, PushToADeadPortShowsTheToolOutputThenTheHint) {
  const std::string image =
      "127.0.0.1:" + std::to_string(DeadLoopbackPort()) + "/myproject-greeter:v1";
  WriteFileText(src_ + "/service.yaml", serviceObject("greeter", "greeter", image));
  auto r = deploy();
  EXPECT_EQ(r.exitCode, 255);
  auto output = r.err.find("connection refused");
  auto hint = r.err.find("Unable to push docker image (" + image +
                         "). Have you logged into your registry?");
  // Both positions must be known before they are compared: npos is the largest size_t, so a
  // missing hint would otherwise pass the EXPECT_LT below.
  ASSERT_NE(output, std::string::npos) << r.err;
  ASSERT_NE(hint, std::string::npos) << r.err;
  EXPECT_LT(output, hint);
  EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
  // The push comes before the apply, so a failed push must leave the server without a request.
  EXPECT_TRUE(calls().empty()) << "nothing applied";
  // The image built before the failed push stays.
  EXPECT_EQ(docker_.Docker({"image", "inspect", image}).exitCode, 0);
}

}  // namespace
}  // namespace vorlane::testing
