// `deploy` with the real binary against the stand-in server and a stand-in
// `docker` program on PATH that records its arguments: the checks made before
// anything is built, the two command lines, failures and the status line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/cmd/modules/deploy/service_file.h"
#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

class DeployTest : public SignedInCli {
 protected:
  void SetUp() override {
    SignedInCli::SetUp();
    if (HasFatalFailure()) return;
    src_ = home_.file("src");
    bin_ = home_.file("bin");
    std::filesystem::create_directories(src_);
    std::filesystem::create_directories(bin_);
    WriteFileText(src_ + "/Dockerfile", "FROM scratch\n");
  }

  // A docker that appends its arguments, one per line and a blank line after,
  // to a file, takes `seconds` (`pushSeconds` for a push, when given), prints
  // `output` and ends with `status` for the named sub-command.
  void fakeDocker(const std::string& failing = "", const std::string& output = "",
                  double seconds = 0, double pushSeconds = -1) {
    if (pushSeconds < 0) pushSeconds = seconds;
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + calls_ +
                         "'\necho >> '" + calls_ + "'\nif [ \"$1\" = push ]; then sleep " +
                         std::to_string(pushSeconds) + "; else sleep " + std::to_string(seconds) +
                         "; fi\n";
    if (!failing.empty())
      script += "if [ \"$1\" = " + failing + " ]; then printf '" + output +
                "'; printf 'on stderr\\n' >&2; exit 3; fi\n";
    script += "echo 'quiet success'\n";
    WriteFileText(bin_ + "/docker", script);
    chmod((bin_ + "/docker").c_str(), 0755);
  }

  std::string dockerCalls() { return std::filesystem::exists(calls_) ? ReadFileText(calls_) : ""; }

  ProcResult deploy(const std::vector<std::string>& args, const std::string& dockerVar = "") {
    ProcOptions o;
    o.env = {{"HOME", home_.path()}, {"PATH", bin_ + ":/usr/bin:/bin"}};
    o.unsetEnv = {"PROJECT", "LOG_LEVEL"};
    if (dockerVar.empty())
      o.unsetEnv.push_back("VORLANE_DOCKER");
    else
      o.env["VORLANE_DOCKER"] = dockerVar;
    o.cwd = src_;
    o.timeout = std::chrono::seconds(30);
    std::vector<std::string> all{"deploy"};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, o);
  }

  // `deploy` in the source directory, on a terminal of its own.
  bool startOnTerminal(test::PtyRunner& run, unsigned short cols = 80) {
    return run.Start(
        {.argv = {"/bin/sh", "-c", "cd '" + src_ + "' && exec '" + CliPath() + "' deploy"},
         .env = {"HOME=" + home_.path(), "PATH=" + bin_ + ":/usr/bin:/bin", "LOG_LEVEL=info"},
         .cols = cols});
  }

  std::string src_, bin_;
  std::string calls_ = home_.file("docker-calls");
};

TEST_F(DeployTest, ChecksFailBeforeAnythingIsBuilt) {
  const std::string unbuildable =
      "Unable to detect project to be built. Make sure you have a task id equal to the service id";
  struct Case {
    std::string name;
    std::string serviceFile;  // "" leaves service.yaml missing
    std::vector<std::string> args;
    std::vector<std::string> messages;
    bool withoutCause = false;  // the last message's entry carries no error field
  } cases[] = {
      {"no dockerfile",
       serviceObject("greeter", "greeter", "r/x:v1"),
       {"--docker-file", "Nope"},
       {"Docker file (Nope) not found. Try running `vorlane-cli deploy --prepare`"}},
      {"dockerfile is a directory",
       serviceObject("greeter", "greeter", "r/x:v1"),
       {"--docker-file", "."},
       {"Docker file (.) not found. Try running `vorlane-cli deploy --prepare`"}},
      {"no service file",
       "",
       {},
       {"Service config file (service.yaml) not found. Try running `vorlane-cli deploy "
        "--prepare`"}},
      {"two objects",
       serviceObject("greeter", "greeter", "r/x:v1") + "---\n" +
           serviceObject("other", "other", "r/y:v1"),
       {},
       {"There can only be a single object in the service config file", "found 2 spec objects"}},
      {"empty file",
       "\n",
       {},
       {"There can only be a single object in the service config file", "found 0 spec objects"}},
      {"task id is not the service id",
       serviceObject("greeter", "worker", "r/x:v1"),
       {},
       {unbuildable},
       true},
      {"empty image", serviceObject("greeter", "greeter", "\"\""), {}, {unbuildable}, true},
      {"image read as an option", serviceObject("greeter", "greeter", "--help"), {}, {unbuildable}},
      {"spec without tasks",
       "api: /v1/runner/{project}/services/{id}/{version}\nmeta:\n  id: greeter\n  project: p\n"
       "spec:\n  tasks: none\ntype: service\n",
       {},
       {unbuildable}},
      {"unreadable yaml", "meta: [\n", {}, {"Unable to read spec object from file"}},
  };
  fakeDocker();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(src_ + "/service.yaml");
    if (!c.serviceFile.empty()) WriteFileText(src_ + "/service.yaml", c.serviceFile);
    auto r = deploy(c.args);
    EXPECT_EQ(r.exitCode, 255);
    size_t at = 0;
    for (const auto& m : c.messages) {
      at = r.err.find(m, at);
      ASSERT_NE(at, std::string::npos) << m << " in\n" << r.err;
    }
    if (c.withoutCause) {
      std::string entry = r.err.substr(at, r.err.find('\n', at) - at);
      EXPECT_EQ(entry.find("error="), std::string::npos) << entry;
    }
    EXPECT_EQ(r.err.find("Error:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Building docker image"), std::string::npos) << r.err;
    EXPECT_EQ(dockerCalls(), "");
    EXPECT_TRUE(calls().empty());
  }
}

TEST_F(DeployTest, BuildsPushesAndAppliesOnce) {
  fakeDocker();
  WriteFileText(src_ + "/svc.yml",
                serviceObject("greeter", "greeter", "reg.local/shop-greeter:v1"));
  auto r = deploy({"--service-file", "svc.yml", "--docker-file", "build/Dockerfile.prod"});
  // The Dockerfile path is checked first.
  EXPECT_EQ(r.exitCode, 255);
  std::filesystem::create_directories(src_ + "/build");
  WriteFileText(src_ + "/build/Dockerfile.prod", "FROM scratch\n");
  r = deploy({"--service-file", "svc.yml", "--docker-file", "build/Dockerfile.prod"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dockerCalls(),
            "build\n--file\nbuild/Dockerfile.prod\n--no-cache\n-t\nreg.local/shop-greeter:v1\n.\n\n"
            "push\nreg.local/shop-greeter:v1\n\n");
  auto building = r.err.find("Building docker image (reg.local/shop-greeter:v1)");
  auto pushing = r.err.find("Pushing docker image (reg.local/shop-greeter:v1)");
  auto applied = r.err.find("Successfully queued service");
  ASSERT_NE(building, std::string::npos) << r.err;
  ASSERT_NE(pushing, std::string::npos) << r.err;
  ASSERT_NE(applied, std::string::npos) << r.err;
  EXPECT_LT(building, pushing);
  EXPECT_LT(pushing, applied);
  // The tool's output is shown only on failure; no status line off a terminal.
  EXPECT_EQ((r.out + r.err).find("quiet success"), std::string::npos);
  EXPECT_EQ(r.err.find("\033[K"), std::string::npos);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(calls(), std::vector<std::string>{"POST /v1/runner/myproject/services/greeter/v1"});
}

TEST_F(DeployTest, FailedStepsShowTheToolOutput) {
  WriteFileText(src_ + "/service.yaml", serviceObject("greeter", "greeter", "reg.local/x:v1"));
  struct Case {
    std::string failing;
    std::vector<std::string> messages;
    int dockerRuns;
  } cases[] = {
      {"build",
       // The output follows the entry as lines of its own, indented; tabs stay, other
       // control characters are shown escaped.
       {"error Unable to build docker image (reg.local/x:v1)  error=\"docker exited with status "
        "3\"\n    step 1 broke\n    \\x1b[31mred\tcolumn\\r\\x07\n    \n    on stderr\n"},
       1},
      {"push",
       {"error step 1 broke\\non stderr\n",
        "Unable to push docker image (reg.local/x:v1). Have you logged into your registry?",
        "docker exited with status 3"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    std::filesystem::remove(calls_);
    fakeDocker(c.failing, c.failing == "build"
                              ? "step 1 broke\\n\\033[31mred\\tcolumn\\r\\a\\r\\n\\n"
                              : "step 1 broke\\n");
    auto r = deploy({});
    EXPECT_EQ(r.exitCode, 255);
    size_t at = 0;
    for (const auto& m : c.messages) {
      at = r.err.find(m, at);
      ASSERT_NE(at, std::string::npos) << m << " in\n" << r.err;
    }
    auto runs = dockerCalls();
    int n = 0;
    for (size_t at = 0; (at = runs.find("\n\n", at)) != std::string::npos; at += 2) ++n;
    EXPECT_EQ(n, c.dockerRuns) << runs;
    EXPECT_TRUE(calls().empty()) << "nothing applied";
  }
  // No docker on PATH at all.
  std::filesystem::remove(bin_ + "/docker");
  auto r = deploy({});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Unable to build docker image (reg.local/x:v1)  error="), std::string::npos)
      << r.err;
}

TEST_F(DeployTest, VorlaneDockerNamesTheProgramAndAMissingOneSaysHowToFixIt) {
  WriteFileText(src_ + "/service.yaml", serviceObject("greeter", "greeter", "reg.local/x:v1"));
  fakeDocker();
  std::string named = home_.file("tools/docker-27");
  std::filesystem::create_directories(home_.file("tools"));
  std::filesystem::rename(bin_ + "/docker", named);
  auto r = deploy({}, named);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dockerCalls(),
            "build\n--file\nDockerfile\n--no-cache\n-t\nreg.local/x:v1\n.\n\n"
            "push\nreg.local/x:v1\n\n");
  std::string missing = home_.file("no-docker");
  r = deploy({}, missing);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("docker is needed but \\\"" + missing +
                       "\\\" was not found; install docker or set VORLANE_DOCKER to the path of "
                       "its program"),
            std::string::npos)
      << r.err;
}

// The status line of the real program on a terminal; how it counts each
// step's seconds and fits the width is in status_line_test.cpp, on a fake clock.
TEST_F(DeployTest, StatusLineOnATerminalNamesTheStepAndItsTime) {
  // One tick while building; the push is quick.
  fakeDocker("", "", 1.5, 0);
  WriteFileText(src_ + "/service.yaml", serviceObject("greeter", "greeter", "reg.local/x:v1"));
  test::PtyRunner run;
  ASSERT_TRUE(startOnTerminal(run)) << run.error();
  auto status = run.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << run.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.Output();
  const std::string& out = run.Output();
  for (const char* want : {"\r\033[KBuilding docker image (reg.local/x:v1) (0s)",
                           "\r\033[KBuilding docker image (reg.local/x:v1) (1s)",
                           "\r\033[KPushing docker image (reg.local/x:v1) (0s)"}) {
    EXPECT_NE(out.find(want), std::string::npos) << want << " in\n" << out;
  }
  // Each step's line is cleared before anything else is written.
  for (const std::string step : {"Building", "Pushing"}) {
    SCOPED_TRACE(step);
    auto last = out.rfind(step + " docker image (reg.local/x:v1) (");
    ASSERT_NE(last, std::string::npos);
    auto end = out.find("s)", last) + 2;
    EXPECT_EQ(out.substr(end, 4), "\r\033[K") << out;
  }
}

// Every drawing of the status line: the text after each "\r\033[K" up to the next
// carriage return or line end.
std::vector<std::string> statusDrawings(const std::string& out) {
  std::vector<std::string> drawn;
  for (size_t at = 0; (at = out.find("\r\033[K", at)) != std::string::npos;) {
    at += 4;
    size_t end = out.find_first_of("\r\n", at);
    std::string text = out.substr(at, end - at);
    if (!text.empty()) drawn.push_back(text);
  }
  return drawn;
}

TEST_F(DeployTest, TheStatusLineFitsTheTerminalAndFollowsItsResizes) {
  const std::string image = "registry.example.com/a-rather-long-team/greeter:v1";
  // One tick while building, after the resize; the push is quick.
  fakeDocker("", "", 1.5, 0);
  WriteFileText(src_ + "/service.yaml", serviceObject("greeter", "greeter", image));
  test::PtyRunner run;
  ASSERT_TRUE(startOnTerminal(run, 40)) << run.error();
  ASSERT_TRUE(run.WaitFor("(0s)", std::chrono::seconds(10))) << run.Output();
  ASSERT_TRUE(run.Resize(24, 120));
  auto status = run.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value()) << run.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.Output();
  auto drawn = statusDrawings(run.Output());
  ASSERT_FALSE(drawn.empty()) << run.Output();
  // In 40 columns the step is cut and its time stays; the last column is left free.
  EXPECT_EQ(drawn.front(), "Building docker image (registry... (0s)");
  // After the resize the next drawings are whole.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Building docker image (" + image + ") (1s)"),
            drawn.end())
      << ::testing::PrintToString(drawn);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Pushing docker image (" + image + ") (0s)"),
            drawn.end())
      << ::testing::PrintToString(drawn);
}

TEST_F(DeployTest, AnInterruptEndsTheStepAndClearsTheStatusLine) {
  fakeDocker("", "", 30);
  WriteFileText(src_ + "/service.yaml", serviceObject("greeter", "greeter", "reg.local/x:v1"));
  test::PtyRunner run;
  ASSERT_TRUE(startOnTerminal(run)) << run.error();
  ASSERT_TRUE(run.WaitFor("Building docker image (reg.local/x:v1) (0s)", std::chrono::seconds(10)))
      << run.Output();
  // Only once the tool runs does the program leave the interrupt to it. The
  // key goes in once the tool's shell waits on its sleep: a child the shell
  // is still starting runs the shell's own handler until its exec, and the
  // interrupt would be lost there.
  bool sleeping = false;
  for (int i = 0; i < 1000 && !(sleeping = SessionRuns(run.pid(), "sleep")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(sleeping) << run.Output();
  ASSERT_FALSE(dockerCalls().empty());
  ASSERT_TRUE(run.Write(test::keys::kCtrlC));
  auto status = run.Wait(std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value()) << run.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 255) << *status << run.Output();
  const std::string& out = run.Output();
  auto failed = out.find("Unable to build docker image (reg.local/x:v1)");
  ASSERT_NE(failed, std::string::npos) << out;
  EXPECT_NE(out.find("docker was ended by signal 2"), std::string::npos) << out;
  auto lastStatus = out.rfind("s)", failed);
  ASSERT_NE(lastStatus, std::string::npos) << out;
  EXPECT_NE(out.substr(lastStatus, failed - lastStatus).find("\r\033[K"), std::string::npos) << out;
  EXPECT_EQ(out.find("hint:"), std::string::npos) << out;
  EXPECT_EQ(out.find("Pushing docker image"), std::string::npos) << out;
  EXPECT_TRUE(calls().empty());
}

TEST_F(DeployTest, ItsOwnProjectFlagTakesThePlaceOfTheGlobalOne) {
  auto help = deploy({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE(help.out.find("--project string        The project to deploy the service to.\n"),
            std::string::npos)
      << help.out;
  EXPECT_EQ(help.out.find("The project id to perform the options in"), std::string::npos)
      << help.out;
}

TEST_F(DeployTest, ServiceFileCompletionOffersYamlFilesAndDirectories) {
  std::filesystem::create_directories(src_ + "/sub");
  std::filesystem::create_directories(src_ + "/build");
  for (const char* f : {"a.yaml", "b.yml", "c.txt", "sub/d.yaml", "sub/e.json", "yaml"})
    WriteFileText(src_ + "/" + f, "x\n");
  struct Case {
    std::string typed, out;
  } cases[] = {
      {"", "a.yaml\nb.yml\nbuild/\nsub/\nyaml\n:4\n"},
      {"s", "sub/\n:4\n"},
      {"sub/", "sub/d.yaml\n:4\n"},
      {"nowhere/", ":4\n"},
  };
  for (const auto& c : cases) {
    ProcOptions o;
    o.cwd = src_;
    auto r = RunCli({"__complete", "deploy", "--service-file", c.typed}, o);
    EXPECT_EQ(r.out, c.out) << c.typed;
  }
}

}  // namespace
}  // namespace vorlane::testing
