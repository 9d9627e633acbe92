// The resources the stand-in serves, one row each, and the discovery
// documents (aggregated and legacy) made from the rows.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vorlane::kubestandin {

struct Kind {
  std::string group;  // "" for the core group
  std::string version;
  std::string resource;  // plural, as in paths
  std::string kind;
  bool namespaced = true;
  std::vector<std::string> shortNames;
  bool hasStatus = false;  // serves the status subresource
  bool inAll = false;      // in the "all" category (kubectl get all)

  std::string apiVersion() const { return group.empty() ? version : group + "/" + version; }
};

const std::vector<Kind>& Kinds();
// The row of a path's group, version and resource; null when not served.
const Kind* FindKind(const std::string& group, const std::string& version,
                     const std::string& resource);
// The row of an object's apiVersion and kind; null when not served.
const Kind* FindKindOf(const std::string& apiVersion, const std::string& kind);

// The media type of aggregated discovery replies.
inline constexpr const char* kAggregatedDiscovery =
    "application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList";

// GET /api or /apis in the aggregated form (core: the core group alone).
nlohmann::json AggregatedDiscovery(bool core);
// GET /api (APIVersions), /apis (APIGroupList), /api/v1 or /apis/G/V (APIResourceList;
// null when the group version is not served).
nlohmann::json LegacyVersions(const std::string& serverAddress);
nlohmann::json LegacyGroups();
nlohmann::json LegacyResources(const std::string& group, const std::string& version);

}  // namespace vorlane::kubestandin
