// The credentials of the chosen kubeconfig user: a token (written or from a
// file), basic auth, an auth provider's id token, or what a credential plugin
// hands back, kept until it expires.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/core/result.h"
#include "lib/kube/config.h"

namespace vorlane::kube {

// One run of a credential plugin: found on PATH unless it holds "/"; the
// environment is ours plus `env`; standard input is the terminal only when
// interactive, standard error always the user's.
struct PluginCall {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;
  bool interactive = false;
};
struct PluginOutcome {
  int exitCode = 0;
  std::string out;
};
// Runs a plugin; an error with code ENOENT means it is not installed.
using PluginRunner = std::function<Result<PluginOutcome>(const PluginCall&)>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// What one request carries.
struct Credential {
  std::string authorization;  // the Authorization header's value, or ""
  std::string certPem;        // a plugin's client certificate and key
  std::string keyPem;
};

class Authenticator {
 public:
  Authenticator(ClientConfig config, PluginRunner runPlugin, WallClock now, bool stdinIsTerminal);

  // The credential for the next request (running the plugin when its last
  // answer has expired or was refused).
  Result<Credential> Get();
  // The server refused the credential: a plugin's answer is not used again.
  void Refused();
  bool UsesPlugin() const;
  // Where the credential comes from, for error messages.
  std::string Describe() const;

 private:
  Result<Credential> fromPlugin();

  ClientConfig config_;
  PluginRunner runPlugin_;
  WallClock now_;
  bool stdinIsTerminal_;
  std::optional<Credential> cached_;
  std::optional<std::chrono::system_clock::time_point> expires_;
  std::string tokenFromFile_;
  std::chrono::system_clock::time_point tokenReadAt_{};
};

// Parses an RFC 3339 time ("2026-01-02T03:04:05.123Z", "...+02:00").
std::optional<std::chrono::system_clock::time_point> ParseRFC3339(const std::string& text);

}  // namespace vorlane::kube
