// The ingress kinds' rows.
#include "cmd/modules/ingress/ingress.h"

#include "cmd/modules/areas.h"

namespace vorlane::modules::ingress {

using nlohmann::json;

namespace {

// Starts with a space because the rows append it directly to the command name. It is initialised
// at namespace scope, so the rows that read it must not be requested from another file's static
// initialisation.
const std::string kExample = " config.yaml --project myproject --log-level info";

// Only the get command reads the --filter flag of the get group.
Status filteredRoutes(const std::string& project, const std::string& type, const Filter& params,
                      const ObjectSink& sink) {
  return StreamIngressRoutes(project, type, params, GetOptionsFromRegistry().filter, sink);
}

// Without --filter every route is printed as its item reads.
std::optional<Status> flatRoutes(const std::string& project, const std::string& type,
                                 const Filter& params) {
  if (!GetOptionsFromRegistry().filter.empty()) return std::nullopt;
  return PrintFlatObjects(RouteKind().fetch, project, type, params);
}

// Listed at its own api; null reply items are left out, meta holds the
// project alone.
Status listGlobal(const FetchSpec& spec, const std::string& project, const std::string& type,
                  const Filter&, const ObjectSink& sink) {
  // The null test has to come before the move into the object. Returning Ok drops a null item
  // without raising an error, while a failure of the sink is handed back to StreamItems.
  return StreamItems(FillPath(spec.api, {{"project", project}}), {}, [&](json&& item) -> Status {
    if (item.is_null()) return Ok();
    return sink(SpecObject{spec.api, type, {{"project", project}}, std::move(item)});
  });
}

}  // namespace

const Kind& RouteKind() {
  static const Kind kind{
      .fetch = {.kind = "ingress routes",
                .listPath = "/v1/config/projects/{project}/routing/ingress",
                .api = "/v1/config/projects/{project}/routing/ingress/{id}",
                .meta = {{.meta = "id"}}},
      .get = {.name = "ingress-routes",
              .aliases = {"ingress-route"},
              .type = "ingress-route",
              .streamer = filteredRoutes,
              .flat = flatRoutes},
      .generate = {.use = "ingress-route [path to config file]",
                   .aliases = {"ingress-routes"},
                   .example = "vorlane-cli generate ingress-route" + kExample,
                   .type = "ingress-routes",
                   .generator = generateIngressRouting,
                   .capitalisedArgError = true},
      .del = {.name = "ingress-routes",
              .aliases = {"ingress-route"},
              .example = "vorlane-cli delete ingress-routes routeID --project myproject"},
      .exportAs = {"ingress-routes", "ingress-routes"},
  };
  return kind;
}

// The global configuration cannot be deleted, only overwritten: the
// transport's empty body empties it.
const Kind& GlobalKind() {
  // There is no listPath because listGlobal reads the api path itself. That path has no {id}, so
  // the Reset deletion needs no resetId and posts to the same path with just the project filled
  // in.
  static const Kind kind{
      .fetch = {.api = "/v1/config/projects/{project}/routing/ingress/global", .list = listGlobal},
      .get = {.name = "ingress-global", .type = "ingress-global", .args = ArgRule::None},
      .generate = {.use = "ingress-global [path to config file]",
                   .example = "vorlane-cli generate ingress-global" + kExample,
                   .type = "ingress-global",
                   .generator = generateIngressGlobal,
                   .capitalisedArgError = true},
      .del = {.name = "ingress-global",
              .example = "vorlane-cli delete ingress-global --project myproject",
              .args = DeleteArgs::None},
      .deleteBy = {.mode = Kind::DeleteMode::Reset},
      .exportAs = {"ingress-global", "ingress-global"},
  };
  return kind;
}

KindList Kinds() { return {&RouteKind(), &GlobalKind()}; }

Status StreamIngressRoutes(const std::string& project, const std::string& type,
                           const Filter& params, const std::vector<std::string>& filters,
                           const ObjectSink& sink) {
  // StreamKind lists from the row's fetch spec and does not consult get.streamer. That matters
  // because the streamer, filteredRoutes, calls this function; going through it here would recurse
  // without end.
  if (filters.empty()) return StreamKind(RouteKind(), project, type, params, sink);
  // A copy, since the row is const and shared by every caller. The hook refers to project and
  // filters, which have to stay alive until StreamObjects returns.
  FetchSpec spec = RouteKind().fetch;
  // The filters read only source and targets, so the id may still be there.
  spec.skip = [&](const json& route) { return !applyFilters(project, filters, route); };
  return StreamObjects(spec, project, type, params, sink);
}

Result<Objects> GetIngressRoutes(const std::string& project, const std::string& type,
                                 const Filter& params, const std::vector<std::string>& filters) {
  // Gathers the stream into a list, so the collected and the streamed form apply the same filters.
  return CollectObjects([&](const ObjectSink& sink) {
    return StreamIngressRoutes(project, type, params, filters, sink);
  });
}

Result<Objects> GetIngressGlobal(const std::string& project, const std::string& type) {
  // The filter is empty because listGlobal ignores it.
  return FetchKind(GlobalKind(), project, type, {});
}

Status deleteIngressRoute(const std::string& project, const std::string& prefix) {
  // A route has no parent, hence the empty string; the prefix goes on to the chooser.
  return DeleteKind(RouteKind(), project, "", prefix);
}
Status deleteIngressGlobalConfig(const std::string& project) {
  // Reset mode reads neither the parent nor the prefix.
  return DeleteKind(GlobalKind(), project, "", "");
}

}  // namespace vorlane::modules::ingress
