// Test fixture around the real vorlane-standin binary: starts it on a free loopback port
// with the control API on, and stops and reaps it at destruction.
#pragma once

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/server_process.h"

namespace vorlane::testing {

struct StandinOptions {
  // Empty: the server makes up a key for "admin", which key() then returns.
  std::vector<std::pair<std::string, std::string>> users;
  std::vector<std::string> args;           // further flags, e.g. {"--state", file}
  std::map<std::string, std::string> env;  // set in the server's environment
  bool control = true;
};

// One raw exchange with the server.
struct StandinReply {
  int status = -1;  // -1: no reply (connection failed or broke)
  std::string body;
  std::map<std::string, std::string> headers;
  nlohmann::json json() const;  // the body parsed, or a discarded value
};

class StandinServer {
 public:
  explicit StandinServer(StandinOptions options = {});
  ~StandinServer();
  StandinServer(const StandinServer&) = delete;
  StandinServer& operator=(const StandinServer&) = delete;

  // False when the binary did not come up; error() says why.
  bool running() const { return pid_ > 0 && port_ > 0; }
  const std::string& error() const { return error_; }
  // Everything the server printed on standard output while starting.
  const std::string& startupOutput() const { return output_; }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& user() const { return user_; }
  const std::string& key() const { return key_; }

  // Logs in as user()/key(); empty on failure.
  std::string login();
  // Sends one request; `token` adds "Authorization: Bearer <token>".
  StandinReply request(const std::string& method, const std::string& target,
                       const std::string& body = "", const std::string& token = "");

  // The control API; the bool helpers report whether the server answered 200.
  nlohmann::json requests();
  bool clearRequests();
  bool fail(const nlohmann::json& rule);
  nlohmann::json state();
  bool setState(const nlohmann::json& state);
  bool reset();

  // SIGTERM, then waits (bounded) and reaps; returns the exit status, -1 if it was killed.
  int stop();

 private:
  void start(const StandinOptions& options);

  ServerProcess process_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int port_ = 0;
  std::string user_;
  std::string key_;
  std::string output_;
  std::string error_;
};

}  // namespace vorlane::testing
