// The private Docker engine that the Docker tests stand on: two at once stay
// apart, each serves containers, builds and pushes, and nothing is left after.
#include "tests/support/docker_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorlane::testing {
namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The leading space and the trailing slash or space bound the match to a whole path: for "/tmp/a"
// the mount points "/tmp/a" and "/tmp/a/data" count, but "/tmp/ab" does not.
bool mountedBelow(const std::string& dir) {
  std::ifstream mounts("/proc/mounts");
  std::string line;
  while (std::getline(mounts, line))
    if (line.find(" " + dir + "/") != std::string::npos ||
        line.find(" " + dir + " ") != std::string::npos)
      return true;
  return false;
}

TEST(DockerSandbox, TwoEnginesStayApartAndLeaveNothingBehind) {
  auto a = std::make_unique<DockerSandbox>();
  VORLANE_REQUIRE_DOCKER(*a);
  auto b = std::make_unique<DockerSandbox>();
  // The first engine has shown by now that Docker works here, so a second one that stays down is a
  // failure, not a reason to skip.
  ASSERT_TRUE(b->running()) << b->error();
  EXPECT_NE(a->host(), b->host());
  EXPECT_NE(a->subnet(), b->subnet());

  std::string addr[2];
  DockerSandbox* engines[2] = {a.get(), b.get()};
  for (int i = 0; i < 2; ++i) {
    DockerSandbox& d = *engines[i];
    ASSERT_TRUE(d.CreateNetwork("vorlane"));
    ASSERT_FALSE(
        d.Run({"--name", "vorlane-db", "--network", "vorlane", "-l", "app=addon"}).empty());
    // A container sharing another's network sees the other's address.
    ASSERT_FALSE(d.Run({"--name", "side", "--network", "container:vorlane-db"}).empty());
    ProcResult r = d.Docker(
        {"inspect", "-f", "{{.NetworkSettings.Networks.vorlane.IPAddress}}", "vorlane-db"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    addr[i] = trimmed(r.out);
    EXPECT_EQ(addr[i].rfind(d.subnet().substr(0, d.subnet().rfind('.') + 1), 0), 0u) << addr[i];
    r = d.Docker({"exec", "side", "ip", "-4", "-o", "addr", "show", "eth0"});
    EXPECT_NE(r.out.find(addr[i] + "/"), std::string::npos) << r.out << r.err;
    // Each engine sees only its own containers.
    r = d.Docker({"ps", "-aq"});
    std::stringstream ids(r.out);
    int count = 0;
    // With -q each container is one line, so two lines mean vorlane-db and side.
    for (std::string id; std::getline(ids, id);) ++count;
    EXPECT_EQ(count, 2);
  }
  EXPECT_NE(addr[0], addr[1]);

  // Copied out before the reset, since the path belongs to the engine destroyed next.
  std::string workA = std::filesystem::path(a->socketPath()).parent_path();
  a.reset();
  EXPECT_FALSE(std::filesystem::exists(workA));
  EXPECT_FALSE(mountedBelow(workA));
  // The other engine still runs after the first is gone.
  ProcResult r = b->Docker({"ps", "-q"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(DockerSandbox, BuildsAndPushesToItsRegistry) {
  DockerSandbox d({.registry = true});
  VORLANE_REQUIRE_DOCKER(d);
  ASSERT_FALSE(d.registry().empty());
  TempDir ctx;
  WriteFileText(
      ctx.file("Dockerfile"),
      "FROM " + d.image() + "\nCOPY hello.txt /hello.txt\nCMD [\"cat\", \"/hello.txt\"]\n");
  WriteFileText(ctx.file("hello.txt"), "hello\n");
  std::string tag = d.registry() + "/shop-greeter:v1";
  ProcResult r =
      d.Docker({"build", "--no-cache", "-t", tag, ctx.path()}, std::chrono::seconds(120));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = d.Docker({"push", tag}, std::chrono::seconds(120));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunProcess("/usr/bin/curl",
                 {"-sf", "--max-time", "5", "http://" + d.registry() + "/v2/_catalog"});
  EXPECT_NE(r.out.find("shop-greeter"), std::string::npos) << r.out;
  // Without -d the client stays attached, so r.out is what the container printed. No pull is
  // allowed, so the run uses the image that the build left in the engine.
  r = d.Docker({"run", "--rm", "--pull=never", tag});
  EXPECT_EQ(r.out, "hello\n") << r.err;
}

}  // namespace
}  // namespace vorlane::testing
