/*
 * Answers two GET endpoints that imitate a service runner: replica status and replica logs. Both
 * derive from the "service" entries in the Store, as serviceStatus computes the replicas afresh on
 * each request and streamLogs uses that result to check the requested replica. Log text is
 * generated from line numbers, not stored. A followed stream runs in a callback that the HTTP
 * library calls repeatedly, and the shared stopping flag lets StopLogStreams end it from another
 * thread.
 */
#include "tools/standin/runner_logs.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <memory>
#include <thread>

#include "tools/standin/reply.h"
#include "tools/standin/routes.h"

namespace vorlane::standin {

using nlohmann::json;

namespace {

constexpr int kBacklogLines = 10;
constexpr auto kFollowInterval = std::chrono::milliseconds(100);
// A followed stream ends by itself after this many lines (two minutes), client or not.
constexpr int kFollowMaxLines = 1200;

// Atomic because stream callbacks read it while another thread sets it. Once set it stays set
// here, so a stream started later ends right after its backlog.
std::atomic<bool> stopping{false};

// One replica per stored service version, named "<service>--<version>".
json serviceStatus(Store& store, const std::string& project) {
  return store.Read([&](const json& resources) {
    json out = json::array();
    auto services = resources.find("service");
    if (services == resources.end()) return out;
    for (const auto& entry : *services) {
      const auto& segments = entry["segments"];
      if (segments.value("project", "") != project) continue;
      std::string id = segments.value("serviceId", "");
      std::string version = segments.value("version", "");
      // A fixed scale.replicas wins over autoScale.minReplicas, and 1 is used when neither exists.
      // This only affects desiredReplicas: the replicas list has one running entry whatever the
      // number.
      json desired = 1;
      const json& spec = entry["value"];
      if (spec.is_object()) {
        if (spec.contains("scale") && spec["scale"].is_object() &&
            spec["scale"].contains("replicas")) {
          desired = spec["scale"]["replicas"];
        } else if (spec.contains("autoScale") && spec["autoScale"].is_object() &&
                   spec["autoScale"].contains("minReplicas")) {
          desired = spec["autoScale"]["minReplicas"];
        }
      }
      out.push_back(
          {{"serviceId", id},
           {"version", version},
           {"desiredReplicas", desired},
           {"replicas", json::array({{{"id", id + "--" + version}, {"status", "running"}}})}});
    }
    return out;
  });
}

std::string logLine(const std::string& replica, const std::string& task, int n) {
  return "replica " + replica + " task " + (task.empty() ? "main" : task) + " line " +
         std::to_string(n) + "\n";
}

void streamLogs(Store& store, const std::string& project, const Call& call,
                httplib::Response& res) {
  std::string replica = call.ParamOr("replicaId");
  std::string task = call.ParamOr("taskId");
  if (replica.empty()) return ReplyError(res, 400, "replicaId is required");
  bool known = false;
  for (const auto& service : serviceStatus(store, project)) {
    for (const auto& r : service["replicas"]) known = known || r["id"] == replica;
  }
  if (!known) return ReplyError(res, 404, "replica (" + replica + ") not found");

  int lines = kBacklogLines;
  std::string tail = call.ParamOr("tail");
  int tailLines = -1;
  auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), tailLines);
  if (ec == std::errc() && end == tail.data() + tail.size() && tailLines >= 0) {
    lines = std::min(lines, tailLines);
  }
  std::string backlog;
  for (int n = kBacklogLines - lines + 1; n <= kBacklogLines; ++n) {
    backlog += logLine(replica, task, n);
  }
  if (call.ParamOr("follow") != "true") {
    res.status = 200;
    res.set_content(backlog, "text/plain; charset=utf-8");
    return;
  }
  // The position must outlive this call and survive between callbacks. The lambda captures by
  // value and cannot modify its copies, so the counter sits behind a shared pointer.
  auto next = std::make_shared<int>(0);
  res.status = 200;
  res.set_chunked_content_provider(
      "text/plain; charset=utf-8", [=](size_t, httplib::DataSink& sink) {
        if (*next == 0) {
          *next = kBacklogLines + 1;
          if (!backlog.empty() && !sink.write(backlog.data(), backlog.size())) return false;
          return true;
        }
        if (stopping || *next > kBacklogLines + kFollowMaxLines) {
          sink.done();
          return true;
        }
        // The sleep holds this worker thread, and stopping is looked at again only on the next
        // callback, so a stream ends about one interval after the flag is set.
        std::this_thread::sleep_for(kFollowInterval);
        std::string line = logLine(replica, task, (*next)++);
        // A failed write means the client went away: end the stream.
        return sink.write(line.data(), line.size());
      });
}

}  // namespace

bool HandleRunner(Store& store, const Call& call, httplib::Response& res) {
  if (call.method != "GET") return false;
  if (auto seg = MatchPath("/v1/runner/{project}/services/status", call.req.path)) {
    ReplyJson(res, 200, json{{"result", serviceStatus(store, (*seg)["project"])}});
    return true;
  }
  // Replies with an error status also return true, since the path was recognised and no later
  // handler should try it.
  if (auto seg = MatchPath("/v1/runner/{project}/services/logs", call.req.path)) {
    streamLogs(store, (*seg)["project"], call, res);
    return true;
  }
  return false;
}

void StopLogStreams() { stopping = true; }

}  // namespace vorlane::standin
