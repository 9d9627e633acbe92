// The kubeconfig: its records, how files are found and merged, and how the
// context, cluster, user and namespace of a run are chosen.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::kube {

// Reads an environment variable; nullopt when unset.
using Getenv = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment.
Getenv ProcessEnv();

struct Cluster {
  std::string server;
  std::string tlsServerName;
  bool insecureSkipTLSVerify = false;
  std::string certificateAuthority;      // path
  std::string certificateAuthorityData;  // PEM bytes (decoded)
  std::string proxyURL;
  bool disableCompression = false;
  // The cluster extension a credential plugin may ask to see, as JSON text.
  std::string execExtension;
};

struct ExecConfig {
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::string apiVersion;
  std::string installHint;
  bool provideClusterInfo = false;
  std::string interactiveMode;  // "Never", "IfAvailable", "Always" or empty
};

struct AuthProvider {
  std::string name;
  std::map<std::string, std::string> config;
};

struct User {
  std::string clientCertificate;      // path
  std::string clientCertificateData;  // PEM bytes
  std::string clientKey;              // path
  std::string clientKeyData;          // PEM bytes
  std::string token;
  std::string tokenFile;
  std::string impersonate;
  std::string impersonateUID;
  std::vector<std::string> impersonateGroups;
  std::map<std::string, std::vector<std::string>> impersonateExtra;
  std::string username;
  std::string password;
  std::optional<AuthProvider> authProvider;
  std::optional<ExecConfig> exec;
};

struct Context {
  std::string cluster;
  std::string user;
  std::string ns;
};

struct Config {
  std::map<std::string, Cluster> clusters;
  std::map<std::string, User> users;
  std::map<std::string, Context> contexts;
  std::string currentContext;
  // The files that were read, in order, and those that were looked for.
  std::vector<std::string> files;
  std::vector<std::string> searched;
};

// Parses one kubeconfig file's text; relative paths in it are resolved
// against the directory of `path`, which also names the file in errors.
Result<Config> ParseConfig(std::string_view text, const std::string& path);

// Merges `next` under `into`: for every name and for current-context the
// first definition wins, whole.
void MergeConfig(Config& into, Config next);

// The files of KUBECONFIG (a ":" list; empty entries and repeats dropped),
// else $HOME/.kube/config (or the older $HOME/.kube/.kubeconfig when only
// that exists, as Kubernetes clients still read it).
std::vector<std::string> ConfigFiles(const Getenv& env);

// Reads and merges the files; missing ones are skipped, unreadable or
// malformed ones are errors.
Result<Config> LoadConfig(const Getenv& env);

// Settings of the environment that override the kubeconfig (those helm reads).
struct Overrides {
  std::string context;
  std::string ns;
  std::string token;
  std::string server;
  std::string caFile;
  std::string tlsServerName;
  bool insecure = false;  // only a true value (Go's ParseBool) turns checking off
  std::string impersonate;
  std::vector<std::string> impersonateGroups;
};
Overrides HelmOverrides(const Getenv& env);

// Everything a client needs to reach the chosen cluster as the chosen user.
struct ClientConfig {
  std::string contextName;  // empty when no context applied
  std::string server;       // scheme://host[:port][/prefix], no query
  std::string ns;
  Cluster cluster;  // with the overrides applied
  User user;        // with the overrides applied; empty over plain http
  // Set when no kubeconfig gave a cluster and the default server is used.
  bool defaulted = false;
  std::vector<std::string> searched;
};

// Chooses the context (the override, else current-context), validates its
// cluster and user and applies the overrides.
Result<ClientConfig> Resolve(const Config& config, const Overrides& overrides);

// LoadConfig, HelmOverrides and Resolve in one.
Result<ClientConfig> LoadClientConfig(const Getenv& env);

}  // namespace vorlane::kube
