/*
 * Starts the vorlane-standin program, takes its port and, if needed, a generated key from its
 * startup output, and wraps its HTTP interface for tests. start() builds the arguments and
 * environment and hands them to StartServerProcess. HTTP calls go through request(), which opens a
 * fresh client on port_; login() and the control helpers are thin layers over it. A test may call
 * stop() early, since the destructor's second call finds the pid already cleared.
 */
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
#include "tests/support/server_process.h"

extern char** environ;

namespace vorlane::testing {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);
// StartServerProcess waits for this text, and LineAfter then cuts out the port that follows it, so
// it must match the server's wording exactly.
const std::string kListening = "listening on http://127.0.0.1:";
const std::string kGenerated = "generated access key for user admin: ";

}  // namespace

// Parsing without exceptions lets login() check the value's type and catch nothing, even when no
// reply came and body is empty.
nlohmann::json StandinReply::json() const { return nlohmann::json::parse(body, nullptr, false); }

StandinServer::StandinServer(StandinOptions options) { start(options); }

StandinServer::~StandinServer() { stop(); }

void StandinServer::start(const StandinOptions& options) {
  if (StandinPath().empty()) {
    error_ = "vorlane-standin was not built";
    return;
  }
  // Port 0 is passed, and the port really in use is read back from the startup line.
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

  process_ = StartServerProcess(args, env, kListening, kStartTimeout);
  // These are copies; process_ stays the owner and stop() works on it, so a child that did not
  // announce itself in time is still reaped.
  pid_ = process_.pid;
  outFd_ = process_.outFd;
  output_ = process_.output;
  if (!process_.error.empty()) {
    error_ = process_.error;
    return;
  }
  port_ = std::atoi(LineAfter(output_, kListening).c_str());
  if (options.users.empty()) {
    user_ = "admin";
    // The key is looked up in the output gathered while waiting for the listening line, so the
    // server has to print it by then.
    key_ = LineAfter(output_, kGenerated);
  } else {
    user_ = options.users.front().first;
    key_ = options.users.front().second;
  }
}

int StandinServer::stop() {
  int status = StopServerProcess(process_, kStopTimeout);
  pid_ = -1;
  outFd_ = -1;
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
  // status keeps its initial -1 here, which the helpers treat as failure because they compare it
  // with 200.
  if (!res) return reply;
  reply.status = res->status;
  reply.body = res->body;
  // A header sent more than once under the same name keeps its last value.
  for (const auto& [name, value] : res->headers) reply.headers[name] = value;
  return reply;
}

std::string StandinServer::login() {
  nlohmann::json body = {{"key", key_}, {"user", user_}};
  auto reply = request("POST", "/v1/config/login?cli=true", body.dump());
  auto parsed = reply.json();
  // The value may be discarded or of another type, so its shape is checked before it is indexed.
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
