// `logs` with the real binary against the stand-in server: the request
// paths, the copied lines, a followed stream, failures and completion.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// `logs` runs here as a real process, mostly against services posted before the sign-in. Each test
// compares what the server was asked with what reached standard output, and expects hints and
// errors on standard error. calls() gives the requests made since it was last asked and counts
// sign-ins apart, which lets the loops expect exactly one call per run. Following a stream needs a
// terminal runner, as that command does not end by itself.
constexpr const char* kLogs = "/v1/runner/myproject/services/logs";

class LogsProcessTest : public SignedInCli {
 protected:
  // This gives three replicas: service1--v1, service1--v2 and shop--v1. Only the first has usable
  // task IDs, service1 and greeting, and the completion test counts on exactly these.
  void beforeLogin() override {
    postService("service1", "v1", {{"tasks", {{{"id", "service1"}}, {{"id", "greeting"}}}}});
    // Task entries of other shapes are skipped by the completion, never a failure.
    postService("service1", "v2", {{"tasks", {"junk", {{"id", 5}}, {{"name", "x"}}}}});
    postService("shop", "v1", {{"tasks", "not a list"}});
  }

  // Both 200 and 202 are fine. Any other status fails here, close to the cause, rather than later
  // in a comparison.
  void postService(const std::string& id, const std::string& version, const json& spec) {
    auto reply = server_.request("POST", "/v1/runner/myproject/services/" + id + "/" + version,
                                 spec.dump(), token_);
    ASSERT_TRUE(reply.status == 200 || reply.status == 202) << reply.body;
  }

  // The backlog the stand-in sends for a replica: its last n of ten lines.
  static std::string backlog(const std::string& replica, const std::string& task, int n = 10) {
    std::string out;
    for (int i = 11 - n; i <= 10; ++i)
      out += "replica " + replica + " task " + task + " line " + std::to_string(i) + "\n";
    return out;
  }
};

TEST_F(LogsProcessTest, RequestPathsAndLinesCopied) {
  // The part of the query that stays the same when none of these options is set.
  const std::string empty = "since=&since-time=&tail=&taskId=";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string call;
    std::string out;
  } cases[] = {
      {{"logs", "service1--v1", "--project", "myproject"},
       {},
       "GET " + std::string(kLogs) + "?replicaId=service1--v1&" + empty,
       backlog("service1--v1", "main")},
      {{"logs", "service1--v1", "--tail", "20", "--task-id", "greeting"},
       {{"PROJECT", "myproject"}},
       "GET " + std::string(kLogs) +
           "?replicaId=service1--v1&since=&since-time=&tail=20&taskId=greeting",
       backlog("service1--v1", "greeting")},
      {{"logs", "service1--v2", "--project", "myproject", "--tail", "3", "--since", "5m"},
       {},
       "GET " + std::string(kLogs) + "?replicaId=service1--v2&since=5m&since-time=&tail=3&taskId=",
       backlog("service1--v2", "main", 3)},
      {{"logs", "shop--v1", "--project", "myproject", "--since-time", "2020-01-01T00:00:00Z"},
       {},
       "GET " + std::string(kLogs) +
           "?replicaId=shop--v1&since=&since-time=2020-01-01T00%3A00%3A00Z&tail=&taskId=",
       backlog("shop--v1", "main")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    auto r = cli(c.args, "", c.env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The hint must be on standard error, since standard output is compared exactly with the log
    // lines.
    EXPECT_NE(r.err.find("Press ctrl + c to exit"), std::string::npos) << r.err;
    int logins = 0;
    EXPECT_EQ(calls(&logins), std::vector<std::string>{c.call});
    EXPECT_EQ(logins, 1);
  }
}

TEST_F(LogsProcessTest, EmptyLinesSkippedUnterminatedLastLineWritten) {
  // The rule has status 200, so it serves not as a failure but as a way to choose the body.
  ASSERT_TRUE(
      server_.fail({{"path", kLogs}, {"status", 200}, {"body", "a\n\nb  \n\n\n\tc\nlast"}}));
  auto r = cli({"logs", "service1--v1", "--project", "myproject"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only lines with nothing in them are dropped. The spaces after "b" and the tab before "c" stay,
  // and "last" gets no newline added.
  EXPECT_EQ(r.out, "a\nb  \n\tc\nlast");
}

TEST_F(LogsProcessTest, FailuresAndTheirExitStatus) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> messages;  // on standard error, in this order
    bool sends;
  } cases[] = {
      {{"logs", "service1--v1"},
       {"Project not specified in flag", "Error: Project not specified in flag"},
       false},
      {{"logs", "--project", "myproject"},
       {"Replica name not provide", "Error: Replica name not provide"},
       false},
      {{"logs", "service1--v1", "--project", "myproject", "--since", "5m", "--since-time", "x"},
       {"Error: cannot set both flags --since and --since-time at once"},
       false},
      {{"logs", "nope--v1", "--project", "myproject"},
       {"error while getting service logs got error replica (nope--v1) not found",
        "Error: received invalid status code (404)"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messages.back());
    auto r = cli(c.args);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, "");
    // Each search starts where the previous message was found. For "Project not specified in flag"
    // this demands a log line before the final one: if only the "Error:" line existed, the first
    // match would lie inside it and the second search would find nothing.
    size_t at = 0;
    for (const auto& m : c.messages) {
      at = r.err.find(m, at);
      ASSERT_NE(at, std::string::npos) << m << " in " << r.err;
    }
    int logins = 0;
    auto sent = calls(&logins);
    EXPECT_EQ(!sent.empty(), c.sends);
    if (!c.sends) {
      // A mistake in the flags or arguments is reported before any sign-in.
      EXPECT_EQ(logins, 0);
    }
  }
}

TEST_F(LogsProcessTest, FollowedStreamIsPrintedWhileTheServerHoldsItOpen) {
  // The output passes through a terminal, which turns each "\n" into "\r\n"; hence the line ends
  // expected below.
  testing::PtyRunner run;
  ASSERT_TRUE(run.Start({.argv = {CliPath(), "logs", "service1--v1", "--project", "myproject",
                                  "--follow", "--task-id", "greeting"},
                         .env = {"HOME=" + home_.path(), "LOG_LEVEL=info"}}))
      << run.error();
  // The backlog, then lines that arrive one by one while the stream stays open.
  ASSERT_TRUE(run.WaitFor("task greeting line 13\r\n", std::chrono::seconds(15))) << run.Output();
  // An empty result means the process is still running after 300 ms, so the stream is being held
  // open.
  EXPECT_FALSE(run.Wait(std::chrono::milliseconds(300)).has_value()) << "ended by itself";
  EXPECT_EQ(calls(), std::vector<std::string>{"GET " + std::string(kLogs) +
                                              "?follow=true&replicaId=service1--v1&since=&"
                                              "since-time=&tail=&taskId=greeting"});

  // An interrupt ends it at once, after whole lines only.
  ASSERT_TRUE(run.Signal(SIGINT));
  auto status = run.Wait(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value()) << "still running after the interrupt";
  // The process must die from the signal itself, not catch it and exit with a status of its own.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << *status;
  std::string out = run.Output();
  auto first = out.find("replica service1--v1 task greeting line 1\r\n");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("\r\n")) << out;
  for (int i = 1; i <= 13; ++i) {
    auto line = "replica service1--v1 task greeting line " + std::to_string(i) + "\r\n";
    auto at = out.find(line, first);
    ASSERT_NE(at, std::string::npos) << line;
    first = at;
  }
}

TEST_F(LogsProcessTest, AFollowedStreamEndsWhenStandardOutputRefusesIt) {
  ProcOptions o;
  o.env = {{"HOME", home_.path()}};
  // Values from the environment the tests run in must not leak into the command.
  o.unsetEnv = {"PROJECT", "LOG_LEVEL"};
  // If the failed write went unnoticed, the followed stream would keep the process alive, and this
  // limit ends the wait.
  o.timeout = std::chrono::seconds(20);
  // The shell is there for the redirection. The binary's path arrives as $0, and exec replaces the
  // shell, so the exit status is the command's own. Each write to /dev/full fails for lack of
  // space.
  auto r = RunProcess(
      "/bin/sh",
      {"-c", "exec \"$0\" logs service1--v1 --project myproject --follow >/dev/full", CliPath()},
      o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("unable to write the log stream to standard output"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

TEST_F(LogsProcessTest, CompletesReplicaAndTaskIds) {
  // Every replica of every service, in the server's order.
  auto status = server_.request("GET", "/v1/runner/myproject/services/status", "", token_).json();
  std::string replicas;
  for (const auto& s : status["result"])
    for (const auto& r : s["replicas"]) replicas += r["id"].get<std::string>() + "\n";
  // Guards the cases below: with an empty list, a completion that offers nothing would pass.
  ASSERT_EQ(std::count(replicas.begin(), replicas.end(), '\n'), 3) << status.dump();

  struct Case {
    // The last word is the one being completed, and an empty string means nothing has been typed
    // of it yet.
    std::vector<std::string> words;
    std::map<std::string, std::string> env;
    // Candidates come one per line before the closing ":4". "g" leaves only greeting, and a
    // missing or unknown project leaves no candidates but is still no failure.
    std::string out;
  } cases[] = {
      {{"logs", ""}, {{"PROJECT", "myproject"}}, replicas + ":4\n"},
      {{"logs", "service1--v1", ""}, {{"PROJECT", "myproject"}}, ":4\n"},
      {{"logs", "--task-id", ""}, {{"PROJECT", "myproject"}}, "service1\ngreeting\n:4\n"},
      {{"logs", "--task-id", "g"}, {{"PROJECT", "myproject"}}, "greeting\n:4\n"},
      {{"logs", ""}, {}, ":4\n"},
      {{"logs", "--task-id", ""}, {{"PROJECT", "elsewhere"}}, ":4\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = cli(args, "", c.env);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out) << r.err;
  }
}

}  // namespace
}  // namespace vorlane::testing
