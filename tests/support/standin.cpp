#include "tests/support/standin.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/process.h"

extern char** environ;

namespace vorlane::testing {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);
const std::string kListening = "listening on http://127.0.0.1:";
const std::string kGenerated = "generated access key for user admin: ";

std::string lineAfter(const std::string& text, const std::string& marker) {
  auto at = text.find(marker);
  if (at == std::string::npos) return "";
  auto end = text.find('\n', at);
  return text.substr(at + marker.size(), end == std::string::npos ? end : end - at - marker.size());
}

}  // namespace

nlohmann::json StandinReply::json() const { return nlohmann::json::parse(body, nullptr, false); }

StandinServer::StandinServer(StandinOptions options) { start(options); }

StandinServer::~StandinServer() { stop(); }

void StandinServer::start(const StandinOptions& options) {
  if (StandinPath().empty()) {
    error_ = "vorlane-standin was not built";
    return;
  }
  std::vector<std::string> args = {StandinPath(), "--host", "127.0.0.1", "--port", "0"};
  if (options.control) args.push_back("--control");
  for (const auto& [name, key] : options.users) {
    args.push_back("--user");
    args.push_back(name + ":" + key);
  }
  args.insert(args.end(), options.args.begin(), options.args.end());

  // The test runner's own settings must not leak into the server.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!std::string(*e).starts_with("VORLANE_STANDIN_")) env.emplace_back(*e);
  }
  for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  outFd_ = fds[0];
  if (spawned != 0) {
    error_ = "cannot start " + args[0];
    return;
  }
  pid_ = pid;

  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (output_.find(kListening) == std::string::npos ||
         output_.find('\n', output_.find(kListening)) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error_ = "no \"listening on\" line within 10 s; output so far: " + output_;
      return;
    }
    pollfd p{outFd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    ssize_t n = read(outFd_, buf, sizeof buf);
    if (n <= 0) {
      error_ = "the server ended before listening; output: " + output_;
      return;
    }
    output_.append(buf, static_cast<size_t>(n));
  }
  port_ = std::atoi(lineAfter(output_, kListening).c_str());
  if (options.users.empty()) {
    user_ = "admin";
    key_ = lineAfter(output_, kGenerated);
  } else {
    user_ = options.users.front().first;
    key_ = options.users.front().second;
  }
}

int StandinServer::stop() {
  int status = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    int raw = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &raw, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
    } else if (done == pid_ && WIFEXITED(raw)) {
      status = WEXITSTATUS(raw);
    }
    pid_ = -1;
  }
  if (outFd_ >= 0) {
    close(outFd_);
    outFd_ = -1;
  }
  port_ = 0;
  return status;
}

StandinReply StandinServer::request(const std::string& method, const std::string& target,
                                    const std::string& body, const std::string& token) {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  httplib::Request req;
  req.method = method;
  req.path = target;
  req.body = body;
  if (!body.empty()) req.set_header("Content-Type", "application/json");
  if (!token.empty()) req.set_header("Authorization", "Bearer " + token);
  StandinReply reply;
  auto res = client.send(req);
  if (!res) return reply;
  reply.status = res->status;
  reply.body = res->body;
  for (const auto& [name, value] : res->headers) reply.headers[name] = value;
  return reply;
}

std::string StandinServer::login() {
  nlohmann::json body = {{"key", key_}, {"user", user_}};
  auto reply = request("POST", "/v1/config/login?cli=true", body.dump());
  auto parsed = reply.json();
  if (reply.status != 200 || !parsed.is_object() || !parsed.contains("token")) return "";
  return parsed["token"].is_string() ? parsed["token"].get<std::string>() : "";
}

nlohmann::json StandinServer::requests() { return request("GET", "/__standin/requests").json(); }

bool StandinServer::clearRequests() {
  return request("DELETE", "/__standin/requests").status == 200;
}

bool StandinServer::fail(const nlohmann::json& rule) {
  return request("POST", "/__standin/fail", rule.dump()).status == 200;
}

nlohmann::json StandinServer::state() { return request("GET", "/__standin/state").json(); }

bool StandinServer::setState(const nlohmann::json& state) {
  return request("PUT", "/__standin/state", state.dump()).status == 200;
}

bool StandinServer::reset() { return request("POST", "/__standin/reset").status == 200; }

}  // namespace vorlane::testing
