// Where the Docker engine is, found the way the docker program finds it:
// DOCKER_HOST (with DOCKER_TLS, DOCKER_TLS_VERIFY and DOCKER_CERT_PATH), else
// the current context (DOCKER_CONTEXT, else "currentContext" of config.json in
// DOCKER_CONFIG or ~/.docker), else /var/run/docker.sock. A tcp:// engine is
// reached through HTTP_PROXY/HTTPS_PROXY by Go's rules, as docker does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"
#include "lib/http/http.h"

namespace vorlane::docker {

inline constexpr std::string_view kDefaultHost = "unix:///var/run/docker.sock";

struct Endpoint {
  // As configured, without user name or password: "unix:///run/docker.sock", "tcp://h:2376".
  std::string host;
  // What requests are sent to: "http://docker", "https://h:2376", "http://h:2375/prefix".
  std::string baseUrl;
  http::Settings settings;  // Unix socket and TLS material
  std::string apiVersion;   // DOCKER_API_VERSION without a "v"; "" negotiates with the engine
  // What docker would warn about and go on (a config.json it cannot parse).
  std::vector<std::string> warnings;
};

// Reads a variable ("" counts as unset) and a file; both are handed in so
// that callers decide where the environment and the files come from.
using Getenv = std::function<std::optional<std::string>(const std::string& name)>;
using ReadFile = std::function<Result<std::string>(const std::string& path)>;

Result<Endpoint> ResolveEndpoint(const Getenv& getenv, const ReadFile& readFile);

// TLS for an endpoint: PEM data of the CA (empty: the system's store), of the
// client certificate and key (both or neither), and whether to skip checking
// the engine's certificate.
struct Tls {
  bool enabled = false;
  std::string ca, cert, key;
  bool skipVerify = false;
};

// Turns a host ("unix:///path", "tcp://host[:port][/prefix]", "host:port") into an
// endpoint, as docker reads it: "unix://" alone is the default socket, a tcp
// host defaults to localhost and port 2375, a user name or password is dropped.
// A tcp endpoint uses `proxies` (none for a socket).
Result<Endpoint> EndpointForHost(std::string_view host, const Tls& tls,
                                 const http::ProxyRules& proxies = {});

// Lower-case hex SHA-256, which names a context's directories.
Result<std::string> Sha256Hex(std::string_view data);

}  // namespace vorlane::docker
