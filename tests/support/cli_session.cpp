/*
 * Runs the command-line program as a child process against a local server, with a temporary
 * directory as HOME. Every run that waits for its result goes through CliSession::run, which
 * settles environment, input and time limit; spawn and reap are the pair for a child that runs
 * alongside the test. SignedInCli signs in during SetUp and keeps a token of its own for seeding
 * the server directly. Its sent and calls read the same request log and empty it, so what one has
 * returned the other no longer sees.
 */
#include "tests/support/cli_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "cmd/utils/credentials.h"

namespace vorlane::testing {

CliSession::CliSession(Options options)
    : server_(std::move(options.server)), baseEnv_(std::move(options.env)) {
  if (options.signIn && server_.running()) {
    auto r = signIn();
    signedIn_ = r.exitCode == 0;
    signInOutput_ = r.out + r.err;
  } else {
    // Without a requested sign-in there is nothing to fail, so this counts as signed in and
    // problem() stays empty. If sign-in was wanted but the server is down, it becomes false.
    signedIn_ = !options.signIn;
  }
}

std::string CliSession::problem() const {
  // Tested first, because a server that did not start also leaves a wanted sign-in undone, and the
  // server's error is the cause.
  if (!server_.running()) return "stand-in: " + server_.error();
  if (!signedIn_) return "login: " + signInOutput_;
  return "";
}

ProcResult CliSession::run(const std::vector<std::string>& args, const std::string& input,
                           std::map<std::string, std::string> env, const std::string& cwd) {
  ProcOptions options;
  options.env = baseEnv_;
  // Later writes win: the run's own values replace those of the session, and HOME comes last so
  // that neither can move the program out of the temporary directory.
  for (auto& [k, v] : env) options.env[k] = std::move(v);
  options.env["HOME"] = home_.path();
  // PROJECT is listed although cli() may put it in options.env; cli() relies on the value set
  // there reaching the program.
  options.unsetEnv = {"USER_NAME", "ID", "KEY", "URL", "PROJECT", "LOG_LEVEL", "FILE"};
  options.input = input;
  options.cwd = cwd.empty() ? home_.path() : cwd;
  options.timeout = std::chrono::seconds(60);
  return RunCli(args, options);
}

ProcResult CliSession::login(const std::vector<std::string>& extra, const std::string& input) {
  std::vector<std::string> args{"login", "--url", server_.url()};
  args.insert(args.end(), extra.begin(), extra.end());
  return run(args, input);
}

ProcResult CliSession::signIn(const std::string& input) {
  return login({"--username", server_.user(), "--key", server_.key()}, input);
}

void CliSession::seed(const model::Credential& c) {
  std::filesystem::create_directories(stateDir());
  WriteFileText(accountsFile(), utils::CredentialToYaml(c));
}

model::Credential CliSession::stored() {
  auto c = utils::CredentialFromYaml(ReadFileText(accountsFile()), accountsFile());
  // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void. An
  // unreadable file fails the test and yields an empty credential, so storedIds() then returns an
  // empty list.
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().message);
  return c ? *c : model::Credential{};
}

std::vector<std::string> CliSession::storedIds() {
  std::vector<std::string> ids;
  for (const auto& a : stored().Accounts) ids.push_back(a.ID);
  return ids;
}

model::Account CliSession::account(const std::string& id) {
  return {id, server_.user(), server_.key(), server_.url(), ""};
}

// A failed ASSERT leaves only this function, at the first project refused; the calling test goes
// on unless it checks HasFatalFailure().
void CliSession::addProjects(const std::vector<std::string>& ids) {
  std::string token = server_.login();
  ASSERT_FALSE(token.empty());
  for (const auto& id : ids) {
    auto r = server_.request("POST", "/v1/config/projects/" + id,
                             nlohmann::json{{"id", id}, {"name", id}}.dump(), token);
    ASSERT_EQ(r.status, 200) << r.body;
  }
}

pid_t CliSession::spawn(const std::vector<std::string>& args) {
  // This is the child's whole environment: unlike run(), it takes nothing from baseEnv_ or from
  // the test process, and the working directory stays that of the test.
  std::vector<std::string> env{"HOME=" + home_.path(), "PATH=/usr/bin:/bin"};
  std::string path = CliPath();
  // The argument and environment arrays hold bare pointers into path, args and env, so those
  // strings must stay unchanged until execve has been called.
  std::vector<char*> argv{path.data()};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  // All strings and arrays were built before the fork, so the child makes only plain system calls
  // and does not touch the heap, whose locks another thread may have held.
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execve(path.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips exit handlers and the flushing of stdio buffers
    // copied from the parent, which would otherwise write their text twice.
    _exit(127);
  }
  return pid;
}

int CliSession::reap(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // waitpid gives 0 while the child still runs, so this polls every 2 ms. Past the deadline the
  // child is killed and then waited for without WNOHANG, so no zombie remains.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SignedInCli::SetUp() {
  CliTest::SetUp();
  // A fatal failure in the base SetUp, or later in beforeLogin, returns only from that function,
  // so it has to be checked here before going on.
  if (HasFatalFailure()) return;
  token_ = server_.login();
  ASSERT_FALSE(token_.empty());
  beforeLogin();
  if (HasFatalFailure()) return;
  auto login = signIn(loginAnswers_);
  ASSERT_EQ(login.exitCode, 0) << login.out << login.err;
  // Drops what the set-up itself sent, so that a test's first look at the log starts with its own
  // requests.
  server_.clearRequests();
}

ProcResult SignedInCli::cli(const std::vector<std::string>& args, const std::string& input,
                            const std::string& project) {
  std::map<std::string, std::string> env;
  if (!project.empty()) env["PROJECT"] = project;
  return run(args, input, std::move(env));
}

void SignedInCli::expectFailed(const ProcResult& r, const std::string& message) {
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

std::string SignedInCli::write(const std::string& name, const std::string& text) {
  // The name may contain directories: "conf/a.yaml" first creates conf below HOME.
  std::filesystem::create_directories(std::filesystem::path(home_.file(name)).parent_path());
  WriteFileText(home_.file(name), text);
  return home_.file(name);
}

void SignedInCli::seed(const std::string& path, const nlohmann::json& body) {
  auto reply = server_.request("POST", path, body.dump(), token_);
  ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
}

std::vector<nlohmann::json> SignedInCli::sent() {
  std::vector<nlohmann::json> out;
  auto all = server_.requests();
  if (all.is_object() && all.contains("requests")) all = all["requests"];
  if (all.is_array())
    for (auto& r : all)
      if (r.value("path", "").find("/login") == std::string::npos) out.push_back(r);
  server_.clearRequests();
  return out;
}

std::vector<std::string> SignedInCli::calls(int* logins) {
  std::vector<std::string> out;
  for (const auto& r : server_.requests()) {
    if (r["path"] == "/v1/config/login") {
      // Adds to the caller's counter without resetting it, so it must be initialised and can run
      // on over several calls.
      if (logins) ++*logins;
      continue;
    }
    std::string q = r["query"].get<std::string>();
    // A GET of /v1/x with the query "a=1" becomes "GET /v1/x?a=1"; with an empty query the
    // question mark is left out too.
    out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>() +
                  (q.empty() ? "" : "?" + q));
  }
  server_.clearRequests();
  return out;
}

}  // namespace vorlane::testing
