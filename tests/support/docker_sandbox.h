// A private, real Docker engine for one test (see docker-sandbox.sh): its own
// data root, bridge and address pool, a busybox image, optionally a local
// registry. Torn down at destruction, or by a watcher if the test dies.
//
//   DockerSandbox docker;
//   VORLANE_REQUIRE_DOCKER(docker);
//   docker.Run({"--name", "vorlane-gateway", "--network", "vorlane"});
//   ProcOptions o; docker.ApplyTo(o); RunCli({"start"}, o);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace vorlane::testing {

struct DockerSandboxOptions {
  bool registry = false;  // also start a registry on a free loopback port
  bool tls = false;       // also listen on a loopback TCP port for TLS clients
};

class DockerSandbox {
 public:
  explicit DockerSandbox(DockerSandboxOptions options = {});
  ~DockerSandbox();
  DockerSandbox(const DockerSandbox&) = delete;
  DockerSandbox& operator=(const DockerSandbox&) = delete;

  // Up and answering.
  bool running() const { return !work_.empty(); }
  // Docker cannot run on this machine at all (not root, programs missing);
  // tests skip then, unless VORLANE_REQUIRE_DOCKER=1 asks them to fail.
  bool unavailable() const { return unavailable_; }
  // Why it is not running.
  const std::string& error() const { return error_; }

  const std::string& host() const { return host_; }            // "unix://.../docker.sock"
  const std::string& socketPath() const { return socket_; }    // the path alone
  const std::string& configDir() const { return configDir_; }  // DOCKER_CONFIG for clients
  const std::string& image() const { return image_; }          // busybox, with sh and sleep
  const std::string& registry() const { return registry_; }    // "127.0.0.1:PORT" or ""
  const std::string& subnet() const { return subnet_; }        // pool of user networks
  const std::string& tlsHost() const { return tlsHost_; }      // "tcp://127.0.0.1:PORT" or ""
  const std::string& tlsCerts() const {
    return tlsCerts_;
  }  // ca.pem, cert.pem, key.pem of a client

  // Points a child at this engine: DOCKER_HOST and DOCKER_CONFIG set, the
  // other Docker variables unset so nothing of the user's setup leaks in.
  void ApplyTo(ProcOptions& options) const;

  // Runs the docker program against this engine.
  ProcResult Docker(const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  // `docker run -d --pull=never --init ARGS IMAGE sleep 1000`; returns the
  // container id, or "" after a test failure.
  std::string Run(const std::vector<std::string>& args) const;
  // The same with `docker create`: made, never started.
  std::string Create(const std::vector<std::string>& args) const;
  // `docker network create NAME`; false after a test failure.
  bool CreateNetwork(const std::string& name) const;

  // Tears everything down now; idempotent.
  void Stop();

 private:
  std::string work_;
  std::string host_;
  std::string socket_;
  std::string configDir_;
  std::string image_;
  std::string registry_;
  std::string subnet_;
  std::string tlsHost_;
  std::string tlsCerts_;
  std::string error_;
  bool unavailable_ = false;

  std::string container(const char* verb, const std::vector<std::string>& args) const;
};

// The docker program on PATH ("" when there is none).
std::string DockerProgram();

}  // namespace vorlane::testing

// Skips the test when Docker cannot run here; fails it when it could but did
// not come up.
#define VORLANE_REQUIRE_DOCKER(sandbox)                                          \
  do {                                                                           \
    if ((sandbox).unavailable()) GTEST_SKIP() << (sandbox).error();              \
    ASSERT_TRUE((sandbox).running()) << "docker sandbox: " << (sandbox).error(); \
  } while (0)
