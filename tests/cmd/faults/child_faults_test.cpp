// helm, credential plugins and chart repositories that misbehave: endless
// output, no end at all, a process left behind holding the pipes, an archive
// without end, and the program itself asked to end or killed meanwhile. Every
// command ends, bounded, with a clear reason, and leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/cmd/modules/kube_fixture.h"
#include "tests/cmd/modules/operations/cluster_fixture.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace fs = std::filesystem;

std::vector<pid_t> pidsIn(const std::string& path) {
  std::vector<pid_t> out;
  std::ifstream in(path);
  for (pid_t pid; in >> pid;) out.push_back(pid);
  return out;
}

void backdate(const std::string& path) {
  timespec old[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), old, 0);
}

class HelmFaults : public ClusterCli {
 protected:
  ~HelmFaults() override {
    // Whatever a failing run left behind does not outlive the test.
    for (const char* file : {"pids", "grandchild.pid"})
      for (pid_t pid : pidsIn(helm_.dir() + "/" + file)) ::kill(pid, SIGKILL);
  }

  // The program at a terminal of its own, helm misbehaving as `hostile` says.
  bool start(test::PtyRunner& pty, const std::vector<std::string>& args,
             const std::string& hostile) {
    std::vector<std::string> argv{CliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"HOME=" + home_.path(), "TMPDIR=" + home_.file("tmp"),
                                 "VORLANE_CHART_REPO=" + repo_.url() + "/vorlane/helm",
                                 "HELM_STANDIN_HOSTILE=" + hostile};
    for (const auto& [k, v] : helm_.env()) env.push_back(k + "=" + v);
    return pty.Start({argv, env});
  }

  // The process id of the first helm run, once it runs (bounded).
  pid_t helmRunning() const {
    for (auto until = Clock::now() + 5s; Clock::now() < until;) {
      auto pids = pidsIn(helm_.dir() + "/pids");
      if (!pids.empty()) return pids.front();
      std::this_thread::sleep_for(10ms);
    }
    return 0;
  }

  std::vector<std::string> privateDirs() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(home_.file("tmp")))
      out.push_back(e.path().filename().string());
    return out;
  }
};

// The address sanitizer's shadow memory cannot live within a memory limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLimitWorks = false;
#else
constexpr bool kMemoryLimitWorks = true;
#endif

TEST_F(HelmFaults, MisbehavingHelmOrChartRepositoryEndsTheCommandClearly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string error;  // "" for success
    bool helmRuns;
  };
  const Case cases[] = {
      {"a process left behind holding helm's output",
       {"setup", "-c", chartDir_},
       {{"HELM_STANDIN_HOSTILE", "grandchild"}},
       "",
       true},
      {"endless chart archive",
       {"setup", "--version", "0.21.5-endless"},
       {{"VORLANE_CHART_MAX_BYTES", "1048576"}},
       "the chart archive vorlane-0.21.5-endless.tgz is larger than 1 MiB; set "
       "VORLANE_CHART_MAX_BYTES to allow more",
       false},
      {"a limit that is no number",
       {"setup", "--version", "0.21.5"},
       {{"VORLANE_CHART_MAX_BYTES", "lots"}},
       "VORLANE_CHART_MAX_BYTES must be a positive whole number of bytes, not \"lots\"",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    helm_.setState({{"namespaces", {"default", "vorlane"}}, {"releases", json::array()}});
    fs::remove(helm_.dir() + "/pids");
    auto env = c.env;
    env["VORLANE_READ_TIMEOUT"] = "5";
    auto started = Clock::now();
    auto r = cli(c.args, env);
    EXPECT_LT(Clock::now() - started, 10s);
    if (c.error.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
    } else {
      expectFailed(r, c.error);
    }
    EXPECT_EQ(pidsIn(helm_.dir() + "/pids").empty(), !c.helmRuns);
    expectNoTempFiles();
  }
}

// Held in memory up to a limit, not until memory runs out.
TEST_F(HelmFaults, EndlessOutputStaysWithinMemory) {
  if (!kMemoryLimitWorks) GTEST_SKIP() << "needs a memory limit";
  ProcOptions o;
  o.env = helm_.env();
  o.env["HOME"] = home_.path();
  o.env["TMPDIR"] = home_.file("tmp");
  o.env["HELM_STANDIN_HOSTILE"] = "endless-output";
  o.memoryLimit = size_t{768} << 20;
  auto r = RunCli({"setup", "-c", chartDir_}, o);
  expectFailed(r, HelmStandinPath() + " wrote more than 64 MiB of output; it was stopped");
  expectNoTempFiles();
}

TEST_F(HelmFaults, ARequestToEndReachesHelmThenEndsTheProgramClean) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(helm_.dir() + "/pids");
    test::PtyRunner pty;
    // A downloaded chart, so a private directory exists while helm runs.
    ASSERT_TRUE(start(pty, {"setup", "--version", "0.21.5"}, "hang")) << pty.error();
    pid_t helm = helmRunning();
    ASSERT_NE(helm, 0);
    // The values are on helm's standard input only: nothing on disk holds them.
    auto dirs = privateDirs();
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(fs::directory_iterator(home_.file("tmp/" + dirs[0]))->path().filename(),
              "vorlane-0.21.5.tgz");
    auto started = Clock::now();
    ASSERT_TRUE(pty.Signal(sig));
    auto status = pty.Wait(10s);
    ASSERT_TRUE(status) << "still running after the signal";
    EXPECT_LT(Clock::now() - started, 3s);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + sig) << *status;
    EXPECT_TRUE(ProcessGoneWithin(helm, 2s));
    expectNoTempFiles();
  }
}

TEST_F(HelmFaults, HelmDiesWithAKilledProgramWhoseDirectoryALaterRunRemoves) {
  test::PtyRunner pty;
  ASSERT_TRUE(start(pty, {"setup", "--version", "0.21.5"}, "hang")) << pty.error();
  pid_t helm = helmRunning();
  ASSERT_NE(helm, 0);
  ASSERT_TRUE(pty.Signal(SIGKILL));
  ASSERT_TRUE(pty.Wait(5s));
  EXPECT_TRUE(ProcessGoneWithin(helm, 2s));
  auto left = privateDirs();
  ASSERT_EQ(left.size(), 1u);
  backdate(home_.file("tmp/" + left[0]));

  // Beside it: a young one whose maker may be about to lock it, one a live
  // process holds, and a file that merely shares the name.
  for (const char* name : {"vorlane-helm-young", "vorlane-helm-live"})
    fs::create_directories(home_.file(std::string("tmp/") + name));
  backdate(home_.file("tmp/vorlane-helm-live"));
  int live = ::open(home_.file("tmp/vorlane-helm-live").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  WriteFileText(home_.file("tmp/vorlane-helm-file"), "x");
  backdate(home_.file("tmp/vorlane-helm-file"));

  auto r = cli({"setup", "--get-defaults", "--version", "0.21.5"});
  ::close(live);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto kept = privateDirs();
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"vorlane-helm-file", "vorlane-helm-live",
                                            "vorlane-helm-young"}));
}

// A credential plugin that misbehaves ends the command as a silent server does.
class PluginFaults : public KubeCli {
 protected:
  ~PluginFaults() override {
    for (pid_t pid : pidsIn(home_.file("left.pid"))) ::kill(pid, SIGKILL);
  }
};

TEST_F(PluginFaults, MisbehavingPluginEndsTheCommandClearly) {
  const std::string credential =
      "{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
      "\"status\":{\"token\":\"plugin-token\"}}";
  std::string plugin = home_.file("plugin.sh");
  struct Case {
    const char* name;
    std::string script;
    std::string error;  // "" for success
    bool memoryLimit = false;
  };
  const Case cases[] = {
      {"never ends", "exec sleep 30\n", plugin + " did not finish within 2 s; it was stopped"},
      {"endless output", "exec yes\n", plugin + " wrote more than 64 MiB of output; it was stopped",
       true},
      {"a process left behind holding the output",
       "sleep 30 & echo $! > '" + home_.file("left.pid") + "'\necho '" + credential + "'\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.memoryLimit && !kMemoryLimitWorks) continue;
    memoryLimit_ = c.memoryLimit ? size_t{768} << 20 : 0;
    WriteFileText(plugin, "#!/bin/sh\n" + c.script);
    ::chmod(plugin.c_str(), 0755);
    kubeconfig("{exec: {command: " + plugin +
               ", apiVersion: client.authentication.k8s.io/v1, interactiveMode: Never}}");
    kube_.script({{"auth", {{"token", "plugin-token"}}},
                  {"watches", json::array({{{"steps",
                                             {{{"type", "ADDED"}, {"phase", "Pending"}},
                                              {{"type", "MODIFIED"}, {"phase", "Running"}}}},
                                            {"then", "hold"}}})}});
    helm_.setState({{"namespaces", {"default", "db"}}, {"releases", json::array()}});
    auto started = Clock::now();
    auto r =
        // The same limit bounds every Kubernetes request: long enough for a loaded machine.
        run({"add", "database", "postgres", "-c", chart_}, "", {{"VORLANE_READ_TIMEOUT", "2"}});
    EXPECT_LT(Clock::now() - started, 8s);
    if (c.error.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
    } else {
      EXPECT_EQ(r.exitCode, 255);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace vorlane::testing
