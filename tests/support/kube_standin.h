// Test fixture around the real vorlane-kube-standin binary: an HTTPS
// Kubernetes API on a free loopback port with its own CA, scripted through
// a file and recording every request. Stopped and reaped at destruction.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/server_process.h"

namespace vorlane::testing {

class KubeStandin {
 public:
  // serverName: the certificate names only that host (not 127.0.0.1).
  explicit KubeStandin(const std::string& serverName = "");
  ~KubeStandin();
  KubeStandin(const KubeStandin&) = delete;
  KubeStandin& operator=(const KubeStandin&) = delete;

  bool running() const { return pid_ > 0 && port_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // PEM files the server made: its CA, a client certificate and key signed
  // by it, and an unrelated CA.
  std::string caFile() const { return dir_.file("ca.crt"); }
  std::string clientCertFile() const { return dir_.file("client.crt"); }
  std::string clientKeyFile() const { return dir_.file("client.key"); }
  std::string otherCAFile() const { return dir_.file("other-ca.crt"); }
  std::string dir() const { return dir_.path(); }

  // Replaces the script (see tools/kube-standin/script.h) in one step.
  void script(const nlohmann::json& script);
  // Every request so far, oldest first, each as the server logged it.
  std::vector<nlohmann::json> requests() const;
  // How many TCP connections those requests came on.
  size_t connections() const;

 private:
  TempDir dir_;
  ServerProcess process_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

// A kubeconfig with one context "test" whose cluster is `server` and whose
// user entry is `user` (YAML flow mapping text, e.g. "{token: abc}").
std::string KubeconfigText(const std::string& server, const std::string& clusterExtra,
                           const std::string& user);

}  // namespace vorlane::testing
