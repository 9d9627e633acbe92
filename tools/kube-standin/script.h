// What the stand-in answers, as a test scripted it in <dir>/script.json
// (re-read on every request; a changed script starts its counters afresh):
//
// {
//   "auth": {"token": "T", "basic": "user:password", "clientCert": true},
//   "namespaces": [{"name": "p1", "phase": "Terminating", "lists": 2}],
//   "fail": {"namespaces": {"code": 403, "message": "..."}, "pods": {...}},
//   "watches": [
//     {"steps": [{"type": "ADDED", "phase": "Pending"}, {"sleepMs": 50},
//                {"type": "MODIFIED", "phase": "Running"}, {"raw": "not json\n"},
//                {"event": {"type": "ERROR", "object": {...}}}],
//      "then": "end"}
//   ]
// }
//
// Without "auth" anybody may read. A namespace without "lists" stays for
// good; with it, it is in that many namespace lists and then gone. The k-th
// watch request plays watches[k] and then ends ("then": "end") or stays open
// ("hold", the default) until its timeoutSeconds; watches beyond the list
// stay open and silent.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorlane::kubestandin {

class Script {
 public:
  explicit Script(std::string path) : path_(std::move(path)) {}

  // The current script (an empty object when there is none).
  nlohmann::json Current();
  // The namespace list of this call, counting the call.
  nlohmann::json ListNamespaces();
  // The script of the next watch request (null when it stays silent).
  nlohmann::json NextWatch();
  // A new resourceVersion, increasing across the whole server.
  std::string NextResourceVersion();

 private:
  void reloadLocked();

  std::mutex mutex_;
  std::string path_;
  std::string text_;
  nlohmann::json script_ = nlohmann::json::object();
  std::map<std::string, long> listed_;
  size_t watches_ = 0;
  long resourceVersion_ = 1000;
};

}  // namespace vorlane::kubestandin
