// Ingress routing: routes (many per project) and the global header
// configuration (one per project).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "cmd/modules/kind.h"

namespace vorlane::modules::ingress {

// The kinds' rows, in the order of the commands.
KindList Kinds();
const Kind& RouteKind();
const Kind& GlobalKind();

// The routes of the project; with filter expressions only those that pass all.
Result<Objects> GetIngressRoutes(const std::string& project, const std::string& type,
                                 const Filter& params, const std::vector<std::string>& filters);
// GetIngressRoutes one route at a time, each handed to the sink as it is decoded.
Status StreamIngressRoutes(const std::string& project, const std::string& type,
                           const Filter& params, const std::vector<std::string>& filters,
                           const ObjectSink& sink);
// True when the route (a reply item) passes every "key=value" expression.
bool applyFilters(const std::string& project, const std::vector<std::string>& filters,
                  const nlohmann::json& route);
// The global configuration; null reply items are left out.
Result<Objects> GetIngressGlobal(const std::string& project, const std::string& type);

// Asks for one route and its targets, whose weights must sum to 100.
Result<SpecObject> generateIngressRouting();
// Asks for one request and one response header operation.
Result<SpecObject> generateIngressGlobal();

// Lets the user choose a route (narrowed by prefix) and deletes it.
Status deleteIngressRoute(const std::string& project, const std::string& prefix);
// Replaces the global configuration with an empty one.
Status deleteIngressGlobalConfig(const std::string& project);

}  // namespace vorlane::modules::ingress
