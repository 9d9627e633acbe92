// A small fake Docker engine on a Unix socket: scripted containers behind the
// few Engine API calls vorlane-cli makes (ping, list with filters, inspect,
// start, stop), with hooks to delay or stall requests. It serves from its own
// threads, so a vorlane-cli child can talk to it while the test waits.
//
//   FakeDockerEngine engine;
//   engine.Add({.id = "db1", .name = "/vorlane--mydb", .labels = {{"app", "addon"}, ...},
//               .networks = {{"vorlane", "10.0.0.2"}}});
//   ProcOptions o; engine.ApplyTo(o); RunCli({"start"}, o);
//
// Needs no test framework, so tools and benchmarks can serve from it too.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace vorlane::testing {

struct FakeContainer {
  std::string id;
  std::string name;  // as the engine reports it, with the leading "/"
  std::map<std::string, std::string> labels;
  // Network name -> address while running (a stopped container shows "").
  std::map<std::string, std::string> networks;
  bool running = false;
};

class FakeDockerEngine {
 public:
  // socketPath: where to listen ("" for a fresh temporary directory).
  explicit FakeDockerEngine(const std::string& socketPath = "");
  ~FakeDockerEngine();
  FakeDockerEngine(const FakeDockerEngine&) = delete;
  FakeDockerEngine& operator=(const FakeDockerEngine&) = delete;

  bool listening() const { return listenFd_ >= 0; }
  const std::string& error() const { return error_; }
  std::string host() const { return "unix://" + socketPath_; }

  // Containers are listed in the order they were added.
  void Add(FakeContainer container);
  bool Running(const std::string& id) const;

  // Runs before each request is answered, on the engine's thread, with the
  // method and the target without the version prefix ("/containers/x/start").
  // It may sleep to delay the reply.
  using Hook = std::function<void(const std::string& method, const std::string& target)>;
  void OnRequest(Hook hook);
  // Requests whose target contains the text are never answered (the
  // connection stays open) until the engine is destroyed.
  void StallOn(const std::string& targetPart);
  // "METHOD TARGET" of every request so far.
  std::vector<std::string> Requests() const;

  // Points a child at this engine, the other Docker variables unset.
  void ApplyTo(ProcOptions& options) const {
    options.env["DOCKER_HOST"] = host();
    options.unsetEnv.insert(options.unsetEnv.end(),
                            {"DOCKER_CONTEXT", "DOCKER_CONFIG", "DOCKER_TLS_VERIFY",
                             "DOCKER_CERT_PATH", "DOCKER_API_VERSION"});
  }

 private:
  struct Reply {
    int status = 200;
    std::string body;
  };
  void accept();
  void serve(int fd);
  Reply answer(const std::string& method, const std::string& target);
  std::string listJson(const std::string& query) const;

  std::string dir_, socketPath_, error_;
  int listenFd_ = -1;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<FakeContainer> containers_;
  std::map<std::string, size_t> byId_;  // id and name -> place in containers_
  std::vector<std::string> requests_, stalls_;
  Hook hook_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

}  // namespace vorlane::testing
