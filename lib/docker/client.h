// A client of the Docker Engine API: the few container operations a local
// cluster needs. One Client holds one connection for all its requests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "lib/docker/endpoint.h"
#include "lib/http/http.h"

namespace vorlane::docker {

using Labels = std::map<std::string, std::string>;

// A container as the engine lists it.
struct Container {
  std::string id;
  std::vector<std::string> names;  // each begins with "/"
  std::string image;
  std::string state;  // "running", "exited", ...
  Labels labels;
};

// What inspecting a container tells.
struct ContainerDetails {
  std::string id;
  std::string name;
  bool running = false;
  Labels labels;
  std::string networkMode;                      // "container:<id>" when it shares another's
  std::map<std::string, std::string> networks;  // network name -> address ("" when stopped)
};

// Filters of a list: several values of one key match any of them, different
// keys must all match. "name" is a regular expression.
using Filters = std::map<std::string, std::vector<std::string>>;

struct ListOptions {
  bool all = false;  // stopped containers too
  Filters filters;
};

class Client {
 public:
  // Reaches the engine once: learns its API version unless the endpoint
  // fixes one. An engine that does not answer is an error naming the endpoint.
  static Result<std::unique_ptr<Client>> Connect(Endpoint endpoint);

  Result<std::vector<Container>> ListContainers(const ListOptions& options);
  Result<ContainerDetails> InspectContainer(const std::string& id);
  // Starting a running container succeeds.
  Status StartContainer(const std::string& id);
  // Stops within the engine's own time limit; stopping a stopped one succeeds.
  Status StopContainer(const std::string& id);

  const Endpoint& endpoint() const { return endpoint_; }
  // The API version requests use ("" before 1.25 engines, which take none).
  const std::string& apiVersion() const { return version_; }

 private:
  explicit Client(Endpoint endpoint);
  // `quietSeconds`: how much longer than the read time-out the engine may
  // take before its reply starts.
  Result<http::Response> call(const std::string& method, const std::string& pathAndQuery,
                              double quietSeconds = 0);
  Status expect(const http::Response& reply, std::initializer_list<int> ok);

  Endpoint endpoint_;
  http::Client http_;
  std::string version_;
};

}  // namespace vorlane::docker
