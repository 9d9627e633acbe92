// How a test steers the stand-in, through <dir>/script.json (re-read on
// every request; a changed script starts its counters afresh):
//
// {
//   "auth": {"token": "T", "basic": "user:password", "clientCert": true,
//            "tokens": {"T2": "jane"}},
//   "users": {"jane": {"namespaces": ["db"]}},
//   "namespaces": [{"name": "p1", "phase": "Terminating", "lists": 2}, "vorlane"],
//   "terminatingMs": 200,
//   "compacted": true,
//   "fail": {"namespaces": {"code": 403, "message": "..."},
//            "pods": {"verbs": ["watch"], ...}},
//   "watches": [
//     {"steps": [{"type": "ADDED", "phase": "Pending"}, {"sleepMs": 50},
//                {"type": "MODIFIED", "phase": "Running"}, {"raw": "not json\n"},
//                {"event": {"type": "ERROR", "object": {...}}}],
//      "then": "end"}
//   ]
// }
//
// Without "auth" anybody may call. The single "token" is the user
// "vorlane-test" (as is the client certificate); a user under "users" may
// touch only the namespaces listed there. The script's namespaces exist in
// the store; one without "lists" stays until deleted; with it, it is in that
// many namespace lists and then gone with its contents. A deleted namespace
// stays Terminating for "terminatingMs" (default 0). "compacted" drops the
// change history: a watch from an older resourceVersion is told 410. A "fail" entry answers
// every request of that resource (or of its "verbs") with its Status. The k-th
// watch request plays watches[k] and then ends ("then": "end") or stays open
// ("hold", the default) until its timeoutSeconds; watches beyond the list
// stay open and silent.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorlane::kubestandin {

class Script {
 public:
  explicit Script(std::string path) : path_(std::move(path)) {}

  // The current script (an empty object when there is none); `changed` is
  // set when it differs from the one the previous call saw.
  nlohmann::json Current(bool* changed = nullptr);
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
  bool changed_ = true;
  size_t watches_ = 0;
  long resourceVersion_ = 1000;
};

}  // namespace vorlane::kubestandin
