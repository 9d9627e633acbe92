/*
 * Streams watch events to clients as one JSON object per line, either from a scripted plan or from
 * the live store. Both functions only install a content provider and return; the provider runs
 * later, while the response is being sent. It therefore copies the request data it needs, but
 * holds the script or store by reference, so these must outlive the response. A provider returns
 * false when a write fails and otherwise calls done to end the stream.
 */
#include "tools/kube-standin/watch.h"

#include <chrono>
#include <thread>

namespace vorlane::kubestandin {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Read by the waiting loops of both kinds of watch. Once true, an idle stream ends after its
// current wait, about 20 ms for a scripted one and 100 ms for a live one.
std::atomic<bool> gStopping{false};

namespace {

// The label pairs of a simple "a=b,c=d" selector.
json labelsOf(const std::string& selector) {
  json labels = json::object();
  size_t start = 0;
  // For "app=web,tier=db" the first pass takes "app=web" and moves start to 8, the second finds no
  // comma and ends the loop. Parts without "=" are skipped.
  while (start < selector.size()) {
    size_t comma = selector.find(',', start);
    std::string part =
        selector.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t eq = part.find('=');
    if (eq != std::string::npos) labels[part.substr(0, eq)] = part.substr(eq + 1);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return labels;
}

// False means the client can no longer be reached, and callers pass that on to abort the stream.
bool write(httplib::DataSink& sink, const json& event) {
  std::string line = event.dump() + "\n";
  return sink.write(line.data(), line.size());
}

}  // namespace

void ServeScriptedWatch(httplib::Response& res, Script& script, const json& plan,
                        const std::string& ns, const std::string& labelSelector, long timeout) {
  json labels = labelsOf(labelSelector);
  // Selector "app=web" gives "web-0", the name a first StatefulSet pod would have; without an app
  // label it is "pod-0".
  std::string podName = (labels.contains("app") ? labels["app"].get<std::string>() : "pod") + "-0";
  auto deadline = Clock::now() + std::chrono::seconds(timeout);
  res.set_chunked_content_provider("application/json", [&script, plan, labels, podName, ns,
                                                        deadline](size_t, httplib::DataSink& sink) {
    for (const auto& step : plan.value("steps", json::array())) {
      if (!sink.is_writable()) return false;
      if (step.contains("sleepMs")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(step["sleepMs"].get<long>()));
        continue;
      }
      // Sent byte for byte with no newline added, so a plan can produce broken or partial lines.
      if (step.contains("raw")) {
        std::string raw = step["raw"].get<std::string>();
        if (!sink.write(raw.data(), raw.size())) return false;
        continue;
      }
      json event = step.contains("event") ? step["event"] : json();
      // A step without an event of its own describes a pod by its fields, each with a default; an
      // empty step sends an ADDED pod in phase Pending. NextResourceVersion is called even when
      // the step names a version, since arguments are evaluated first.
      if (event.is_null()) {
        json pod = {
            {"kind", "Pod"},
            {"apiVersion", "v1"},
            {"metadata",
             {{"name", step.value("name", podName)},
              {"namespace", ns},
              {"resourceVersion", step.value("resourceVersion", script.NextResourceVersion())},
              {"labels", labels}}},
            {"spec", {{"containers", json::array()}}},
            {"status", {{"phase", step.value("phase", "Pending")}}}};
        event = {{"type", step.value("type", "ADDED")}, {"object", pod}};
      }
      if (!write(sink, event)) return false;
    }
    // Any other value of "then" ends the stream right after the last step.
    bool hold = plan.value("then", "hold") == "hold";
    while (hold && Clock::now() < deadline && sink.is_writable() && !gStopping)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink.done();
    return true;
  });
}

void ServeWatch(httplib::Response& res, Store& store, WatchRequest request) {
  auto deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  // The media type parameter keeps the server library from gzipping the
  // stream, which would hold events back until it ends.
  res.set_chunked_content_provider(
      "application/json;stream=watch",
      [&store, request, deadline](size_t, httplib::DataSink& sink) {
        auto matches = [&](const Event& e) {
          // Kinds are compared by address, so the request must hold the same Kind entry the store
          // was given.
          if (e.kind != request.kind) return false;
          if (!request.ns.empty() && e.object["metadata"].value("namespace", "") != request.ns)
            return false;
          if (request.labels && !request.labels->Matches(e.object)) return false;
          return !request.fields || request.fields->Matches(e.object);
        };
        long from = 0;
        // With no version, or "0", the watch first sends each existing match as ADDED. It then
        // continues from the version of that list, so a change made in between is neither lost nor
        // sent twice.
        if (request.resourceVersion.empty() || request.resourceVersion == "0") {
          ListOptions options{request.ns, request.labels ? &*request.labels : nullptr,
                              request.fields ? &*request.fields : nullptr, 0, ""};
          // List has no failing path, which is why the result is used without a check.
          auto list = store.List(*request.kind, options);
          from = std::stol((*list)["metadata"]["resourceVersion"].get<std::string>());
          for (auto item : (*list)["items"]) {
            item["kind"] = request.kind->kind;
            item["apiVersion"] = request.kind->apiVersion();
            if (!write(sink, {{"type", "ADDED"}, {"object", item}})) return false;
          }
        } else {
          from = std::atol(request.resourceVersion.c_str());
          if (!store.Retains(from)) {
            // The stream has already begun, so the 410 travels as an ERROR event instead of an
            // HTTP status.
            write(sink,
                  {{"type", "ERROR"},
                   {"object", MakeFailure(410, "Expired",
                                          "too old resource version: " + request.resourceVersion +
                                              " (" + std::to_string(store.ResourceVersion()) + ")")
                                  .body}});
            sink.done();
            return true;
          }
        }
        while (Clock::now() < deadline && sink.is_writable() && !gStopping) {
          // Waiting in short slices lets the loop notice a closed connection or gStopping. Each
          // EventsAfter call also runs the store's tick, so a terminating namespace disappears
          // even when no other request comes in.
          auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
          for (const auto& e : store.EventsAfter(from, until)) {
            // Moves on for events that do not match as well; otherwise the next call would return
            // them again at once and the loop would spin.
            from = e.resourceVersion;
            if (matches(e) && !write(sink, {{"type", e.type}, {"object", e.object}})) return false;
          }
        }
        sink.done();
        return true;
      });
}

}  // namespace vorlane::kubestandin
