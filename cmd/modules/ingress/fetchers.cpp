/*
 * Fetches a project's ingress routes and its global routing configuration as SpecObjects. Routes
 * go through FetchObjects with a shared FetchSpec, to which filter expressions add a skip hook;
 * the global configuration is fetched item by item and wrapped here, with the project as its one
 * meta key.
 */
#include "cmd/modules/ingress/ingress.h"

namespace vorlane::modules::ingress {

using nlohmann::json;

namespace {

const FetchSpec kRoutes{
    .kind = "ingress routes",
    .listPath = "/v1/config/projects/{project}/routing/ingress",
    .api = "/v1/config/projects/{project}/routing/ingress/{id}",
    .meta = {{.meta = "id"}},
};

constexpr const char* kGlobal = "/v1/config/projects/{project}/routing/ingress/global";

}  // namespace

Result<Objects> GetIngressRoutes(const std::string& project, const std::string& type,
                                 const Filter& params, const std::vector<std::string>& filters) {
  if (filters.empty()) return FetchObjects(kRoutes, project, type, params);
  // The shared spec is const, so the hook goes on a copy. It captures project and filters by
  // reference and must not be kept beyond this call.
  FetchSpec spec = kRoutes;
  // The filters read only source and targets, so the id may still be there.
  spec.skip = [&](const json& route) { return !applyFilters(project, filters, route); };
  return FetchObjects(spec, project, type, params);
}

Result<Objects> GetIngressGlobal(const std::string& project, const std::string& type) {
  auto items = FetchItems(FillPath(kGlobal, {{"project", project}}), {});
  if (!items) return Fail(items.error());
  Objects out;
  for (auto& item : *items) {
    if (item.is_null()) continue;
    out.push_back(SpecObject{kGlobal, type, {{"project", project}}, std::move(item)});
  }
  return out;
}

}  // namespace vorlane::modules::ingress
