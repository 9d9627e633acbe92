/*
 * Fetches the runner's services, roles, secrets and routes as spec objects. The first three each
 * pass a constant table to FetchObjects, which shapes one item into at most one object. Routes
 * cannot use that path, because several items may belong to one object, so they are fetched as a
 * full list and grouped by id here.
 */
#include <unordered_map>

#include "cmd/modules/services/services.h"

namespace vorlane::modules::services {

using nlohmann::json;

namespace {

// Used as a skip test, which runs before meta is read: an item without "id" is passed over instead
// of failing the listing. An "id" that is present but not a string still fails.
bool lacksId(const json& item) { return !item.contains("id"); }

const FetchSpec kServices{
    .kind = "runner service",
    .listPath = "/v1/runner/{project}/services",
    .api = "/v1/runner/{project}/services/{serviceId}/{version}",
    .meta = {{"serviceId", "id"}, {"version"}},
    .removeKeys = {"name", "projectId"},
    .skip = lacksId,
};

// A role is addressed by two values, so {"id": "r1", "service": "s1"} becomes meta roleId=r1 and
// serviceId=s1.
const FetchSpec kRoles{
    .kind = "service role",
    .listPath = "/v1/runner/{project}/service-roles",
    .api = "/v1/runner/{project}/service-roles/{serviceId}/{roleId}",
    .meta = {{"serviceId", "service"}, {"roleId", "id"}},
    .removeKeys = {"project"},
    .skip = lacksId,
};

// There is no skip test here, so a secret without an "id" fails the whole fetch.
const FetchSpec kSecrets{
    .kind = "secret",
    .listPath = "/v1/runner/{project}/secrets",
    .api = "/v1/runner/{project}/secrets/{id}",
    .meta = {{"id"}},
    .removeKeys = {"name"},
};

constexpr const char* kRoutesKind = "service route";
constexpr const char* kRoutesApi = "/v1/runner/{project}/service-routes/{id}";

}  // namespace

Result<Objects> GetServices(const std::string& project, const std::string& type,
                            const Filter& params) {
  return FetchObjects(kServices, project, type, params);
}

Result<Objects> GetServicesRole(const std::string& project, const std::string& type,
                                const Filter& params) {
  return FetchObjects(kRoles, project, type, params);
}

Result<Objects> GetServicesSecrets(const std::string& project, const std::string& type,
                                   const Filter& params) {
  return FetchObjects(kSecrets, project, type, params);
}

// The server lists routes one by one; each names the route set it belongs to.
Result<Objects> GetServicesRoutes(const std::string& project, const std::string& type,
                                  const Filter& params) {
  auto items = FetchItems(FillPath("/v1/runner/{project}/service-routes", {{"project", project}}),
                          params);
  if (!items) return Fail(items.error());
  Objects out;
  std::unordered_map<std::string, size_t> groupOf;
  for (auto& route : *items) {
    // Also proves that the route is an object, which the erase calls below need.
    auto id = ItemString(route, "id", kRoutesKind);
    if (!id) return Fail(id.error());
    route.erase("id");
    route.erase("project");
    route.erase("version");
    // Maps each id to an index rather than a pointer, since growing the vector may move its
    // elements. For ids a, b, a the map holds a=0 and b=1; the third route finds a already present
    // and joins object 0, so objects keep the order of first appearance.
    auto [at, added] = groupOf.try_emplace(*id, out.size());
    if (added) {
      out.push_back(SpecObject{kRoutesApi, type, {{"project", project}, {"id", *id}},
                               json{{"routes", json::array()}}});
    }
    out[at->second].Spec["routes"].push_back(std::move(route));
  }
  return out;
}

}  // namespace vorlane::modules::services
