// Watch streams: a test's scripted pod watch (see script.h), or the store's
// own changes from a resourceVersion, filtered by namespace and selectors.
#pragma once

#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/kube-standin/script.h"
#include "tools/kube-standin/selectors.h"
#include "tools/kube-standin/store.h"

namespace vorlane::kubestandin {

// The server's own stop flag: open streams end when it is set.
extern std::atomic<bool> gStopping;

// Plays `plan` (a "watches" entry) as pod events for namespace `ns`.
void ServeScriptedWatch(httplib::Response& res, Script& script, const nlohmann::json& plan,
                        const std::string& ns, const std::string& labelSelector, long timeout);

struct WatchRequest {
  const Kind* kind = nullptr;
  std::string ns;
  std::string resourceVersion;  // "" or "0": every current object first
  std::optional<Selector> labels;
  std::optional<Selector> fields;
  long timeoutSeconds = 1800;
};

void ServeWatch(httplib::Response& res, Store& store, WatchRequest request);

}  // namespace vorlane::kubestandin
