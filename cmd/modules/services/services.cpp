// The runner kinds' rows.
#include "cmd/modules/services/services.h"

#include <unordered_map>

#include "cmd/utils/default_project.h"

namespace vorlane::modules::services {

using nlohmann::json;

namespace {

const std::string kExample = " config.yaml --project myproject";

const utils::SkipRule kLacksId{"id", {}};

// The route and role actions hand over the command's project, or none.
std::string projectOrEmpty() { return utils::GetProjectID().value_or(""); }

// The server lists routes one by one; each names the route set it belongs to.
// One object per route set, in the order each set's id first appears.
// A later route may join any earlier set, so the sets are held until the reply ends.
Status listRoutes(const FetchSpec& spec, const std::string& project, const std::string& type,
                  const Filter& params, const ObjectSink& sink) {
  Objects out;
  // Maps a route set's id to its position in out. A position stays right when push_back moves the
  // objects to a larger buffer, which a pointer or reference would not.
  std::unordered_map<std::string, size_t> groupOf;
  VORLANE_TRY(StreamItems(
      FillPath(spec.listPath, {{"project", project}}), params, [&](json&& route) -> Status {
        // The id has to be read before the next step, because RouteKind() lists "id" among the
        // keys to remove.
        VORLANE_TRY_ASSIGN(auto id, ItemString(route, "id", spec.kind));
        for (const auto& key : spec.removeKeys) route.erase(key);
        // out.size() is taken before the push below, so a new id gets the position its object is
        // about to fill. For routes with the ids a, b, a the positions are 0, 1 and again 0, which
        // leaves two objects, the first with two routes.
        auto [at, added] = groupOf.try_emplace(id, out.size());
        if (added) {
          out.push_back(SpecObject{
              spec.api, type, {{"project", project}, {"id", id}}, json{{"routes", json::array()}}});
        }
        // Holds for new and known ids alike, since at points to the entry in both cases. The route
        // is moved in last, when its id has been read and its keys are gone.
        out[at->second].Spec["routes"].push_back(std::move(route));
        return Ok();
      }));
  // Reached only when the whole listing succeeded, so a failed listing hands nothing to the sink.
  // A sink that fails ends the loop, and the remaining objects are dropped.
  for (auto& o : out) VORLANE_TRY(sink(std::move(o)));
  return Ok();
}

}  // namespace

const Kind& ServiceKind() {
  static const Kind kind{
      .fetch = {.kind = "runner service",
                .listPath = "/v1/runner/{project}/services",
                .api = "/v1/runner/{project}/services/{serviceId}/{version}",
                .meta = {{"serviceId", "id"}, {"version"}},
                .removeKeys = {"name", "projectId"},
                .skipIf = {kLacksId}},
      .get = {.name = "services",
              .type = "service",
              .args = ArgRule::TwoLevel,
              .key1 = "serviceId",
              .key2 = "version"},
      // Always asks for the project and leaves the image to be filled in.
      .generate = {.use = "service [path to config file]",
                   .aliases = {"services"},
                   .example = "vorlane-cli generate service" + kExample + " --log-level info",
                   .type = "service",
                   .api = "/v1/runner/{project}/services/{id}/{version}",
                   .generator = [] { return GenerateService("", ""); }},
      .exportAs = {"services", "service"},
  };
  return kind;
}

// Sets no meta keys, because listRoutes fills in project and id itself. The id is removed from
// each route since the object that holds the route already carries it.
const Kind& RouteKind() {
  // projectOrEmpty() is called inside the lambda, so the project is looked up each time the
  // generator runs and not once when this row is built.
  static const Kind kind{
      .fetch = {.kind = "service route",
                .listPath = "/v1/runner/{project}/service-routes",
                .api = "/v1/runner/{project}/service-routes/{id}",
                .removeKeys = {"id", "project", "version"},
                .list = listRoutes},
      .get = {.name = "service-routes", .type = "service-route"},
      .generate = {.use = "service-route [path to config file]",
                   .aliases = {"service-routes"},
                   .example = "vorlane-cli generate service-route" + kExample + " --log-level info",
                   .type = "service-route",
                   .generator = [] { return GenerateServiceRoute(projectOrEmpty()); }},
      .exportAs = {"service-routes", "service-route"},
  };
  return kind;
}

// The role listing spells its query keys with a capital ID; completion
// offers the meta keys.
const Kind& RoleKind() {
  static const Kind kind{
      .fetch = {.kind = "service role",
                .listPath = "/v1/runner/{project}/service-roles",
                .api = "/v1/runner/{project}/service-roles/{serviceId}/{roleId}",
                .meta = {{"serviceId", "service"}, {"roleId", "id"}},
                .removeKeys = {"project"},
                .skipIf = {kLacksId}},
      .get = {.name = "service-role",
              .type = "service-role",
              .args = ArgRule::TwoLevel,
              .key1 = "serviceID",
              .key2 = "roleID"},
      .completion = MetaCompletion(GetServicesRole, "service-role", "serviceId", "roleId"),
      .generate = {.use = "service-role [path to config file]",
                   .aliases = {"service-roles"},
                   .example = "vorlane-cli generate service-role" + kExample,
                   .type = "service-role",
                   .generator = [] { return GenerateServiceRole(projectOrEmpty()); }},
  };
  return kind;
}

// Has no generate row, in line with the header, which declares no generator for secrets.
const Kind& SecretKind() {
  static const Kind kind{
      .fetch = {.kind = "secret",
                .listPath = "/v1/runner/{project}/secrets",
                .api = "/v1/runner/{project}/secrets/{id}",
                .meta = {{"id"}},
                .removeKeys = {"name"}},
      .get = {.name = "secrets", .type = "secret"},
      .exportAs = {"secrets", "secret"},
  };
  return kind;
}

// The first call builds all four rows. The pointers refer to function statics, so the caller must
// not free them.
KindList Kinds() { return {&ServiceKind(), &RouteKind(), &RoleKind(), &SecretKind()}; }

Result<Objects> GetServices(const std::string& project, const std::string& type,
                            const Filter& params) {
  return FetchKind(ServiceKind(), project, type, params);
}
// The count of results is that of the route sets, not of the routes the server lists.
Result<Objects> GetServicesRoutes(const std::string& project, const std::string& type,
                                  const Filter& params) {
  return FetchKind(RouteKind(), project, type, params);
}
Result<Objects> GetServicesRole(const std::string& project, const std::string& type,
                                const Filter& params) {
  return FetchKind(RoleKind(), project, type, params);
}
Result<Objects> GetServicesSecrets(const std::string& project, const std::string& type,
                                   const Filter& params) {
  return FetchKind(SecretKind(), project, type, params);
}

}  // namespace vorlane::modules::services
