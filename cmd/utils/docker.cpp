/*
 * Connects to the Docker engine and picks out the containers of one local cluster. The name
 * decides which cluster a container belongs to, and its labels decide its kind. GetContainers asks
 * the engine for a rough match, splits each name with NameTail and keeps what passes both
 * inCluster and ofKind.
 */
#include "cmd/utils/docker.h"

#include <cstdlib>

#include "cmd/utils/file/file.h"
#include "cmd/utils/http_client.h"
#include "cmd/utils/log.h"

namespace vorlane::utils {

namespace {

bool hasLabel(const docker::Container& c, const char* key) { return c.labels.count(key) > 0; }

// A database is known by the value of its service label, a service by the presence of three labels
// whatever they hold. Another kind matches nothing, so GetContainers then returns an empty list
// and no error.
bool ofKind(const docker::Container& c, const std::string& kind) {
  if (kind == "db") {
    auto it = c.labels.find("service");
    return it != c.labels.end() && it->second == "db";
  }
  if (kind == "service")
    return hasLabel(c, "service") && hasLabel(c, "task") && hasLabel(c, "version");
  return false;
}

// Containers of "default" carry no cluster name: {} is its database and {"gateway"} a service. A
// single piece is ambiguous, since {"dev"} may also be the database of "dev"; the labels checked
// by ofKind settle that. Pieces never contain a dash, so clusterName must not either.
bool inCluster(const std::vector<std::string>& tail, const std::string& clusterName,
               const std::string& kind) {
  if (clusterName == "default") return kind == "db" ? tail.empty() : tail.size() <= 1;
  return !tail.empty() && tail.front() == clusterName;
}

}  // namespace

Result<std::unique_ptr<docker::Client>> NewDockerClient() {
  auto getenv = [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    // A variable set to the empty string is treated as unset.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  };
  auto readFile = [](const std::string& path) { return file::File().ReadFile(path); };
  VORLANE_TRY_ASSIGN(auto endpoint, docker::ResolveEndpoint(getenv, readFile));
  for (const auto& warning : endpoint.warnings) LogInfo("WARNING: " + warning);
  // Must be set before the endpoint is moved into Connect.
  endpoint.settings.readTimeout = ReadTimeoutSetting();
  return docker::Client::Connect(std::move(endpoint));
}

std::optional<std::vector<std::string>> NameTail(const docker::Container& container) {
  if (container.names.empty()) return std::nullopt;
  const std::string& first = container.names.front();
  // Without a "--" the find gives npos and the whole name is kept.
  std::string head = first.substr(0, first.find("--"));
  constexpr std::string_view kPrefix = "/vorlane";
  if (!head.starts_with(kPrefix)) return std::nullopt;
  std::string rest = head.substr(kPrefix.size());
  std::vector<std::string> tail;
  if (rest.empty()) return tail;
  // Turns away names that merely begin alike: "/vorlanes--1" leaves "s" here.
  if (rest.front() != '-') return std::nullopt;
  size_t start = 1;
  for (;;) {
    size_t dash = rest.find('-', start);
    std::string piece =
        rest.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    // Happens on a trailing dash: "/vorlane-dev-" yields "dev" and then an empty piece.
    if (piece.empty()) return std::nullopt;
    tail.push_back(std::move(piece));
    if (dash == std::string::npos) return tail;
    start = dash + 1;
  }
}

std::string ClusterNetwork(const std::string& clusterName) {
  return clusterName == "default" ? "vorlane" : "vorlane-" + clusterName;
}

Result<std::vector<docker::Container>> GetContainers(docker::Client& client,
                                                     const std::string& clusterName,
                                                     const std::string& kind) {
  // The engine's name filter also matches inside a name, so "/my-vorlane" is listed too and
  // dropped by NameTail.
  auto listed = client.ListContainers({.all = true, .filters = {{"name", {"vorlane"}}}});
  if (!listed) {
    LogError("Unable to list containers - " + listed.error().message, listed.error());
    return Fail(listed.error());
  }
  std::vector<docker::Container> out;
  for (auto& c : *listed) {
    auto tail = NameTail(c);
    if (tail && inCluster(*tail, clusterName, kind) && ofKind(c, kind)) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace vorlane::utils
