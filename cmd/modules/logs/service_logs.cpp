#include <nlohmann/json.hpp>

#include "cmd/modules/logs/logs.h"
#include "lib/http/url.h"

namespace vorlane::modules::logs {

Result<std::string> ServiceLogsPath(const LogsOptions& o) {
  if (!o.since.empty() && !o.sinceTime.empty())
    return Fail("cannot set both flags --since and --since-time at once");
  http::QueryParams query;
  // When not following, the key is left out instead of being sent as "false"; the options below
  // are added even when empty.
  if (o.follow) query.emplace_back("follow", "true");
  query.emplace_back("taskId", o.taskID);
  query.emplace_back("replicaId", o.replicaID);
  query.emplace_back("since", o.since);
  query.emplace_back("since-time", o.sinceTime);
  query.emplace_back("tail", o.tail);
  // The project is one path segment: a "/" or "?" in it must not reshape the request.
  return "/v1/runner/" + http::PathEscape(o.project) + "/services/logs?" + http::EncodeQuery(query);
}

Status GetServiceLogs(const LogsOptions& options) {
  auto path = ServiceLogsPath(options);
  // Conflicting time options end the run here, before a client is asked for anything.
  if (!path) return Fail(path.error());
  return transport::Client().GetLogs(*path);
}

// The command name is part of the signature but has no effect on the request.
Result<std::vector<std::string>> getServiceStatus(const std::string& project, const std::string&,
                                                  const transport::Params& params) {
  nlohmann::json reply;
  VORLANE_TRY(transport::Client().MakeHTTPRequest(
      "GET", "/v1/runner/" + http::PathEscape(project) + "/services/status", params, &reply));
  std::vector<std::string> ids;
  // A reply of another shape gives an empty list, not a failure, so a caller cannot tell it from a
  // project without replicas.
  if (!reply.is_object() || !reply.contains("result") || !reply["result"].is_array()) return ids;
  for (const auto& service : reply["result"]) {
    if (!service.is_object() || !service.contains("replicas")) continue;
    const auto& replicas = service["replicas"];
    if (!replicas.is_array()) continue;
    for (const auto& replica : replicas) {
      // Entries without a string id are skipped one by one: replicas
      // [{"id":"a"},{"id":7},{"id":"b"}] give a and b.
      if (replica.is_object() && replica.contains("id") && replica["id"].is_string())
        ids.push_back(replica["id"].get<std::string>());
    }
  }
  return ids;
}

}  // namespace vorlane::modules::logs
