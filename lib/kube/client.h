// A client of the Kubernetes API for the two reads this program needs: the
// namespace list and a watch of the pods of a namespace. Every error names
// the API server and the kubeconfig context.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/result.h"
#include "lib/http/http.h"
#include "lib/kube/config.h"
#include "lib/kube/credentials.h"

namespace vorlane::kube {

struct Namespace {
  std::string name;
  std::string phase;  // "Active", "Terminating"
};

// One event of a watch. Only ADDED, MODIFIED and DELETED events of a Pod
// are pods; ERROR (a Status), BOOKMARK and undecodable lines are not.
struct WatchEvent {
  std::string type;
  bool isPod = false;
  std::string name;
  std::string phase;
  std::string message;  // of an ERROR event
};

struct WatchLimits {
  // Set from another thread: the watch ends within a few milliseconds.
  const std::atomic<bool>* cancel = nullptr;
  // Seconds left of the caller's time limit; the watch ends at 0.
  std::function<long long()> secondsLeft;
  // Set once the server has accepted the watch.
  std::atomic<bool>* started = nullptr;
  // Where the watch starts: "" gives every matching pod first, as ADDED.
  std::string resourceVersion;
};

// The matching pods (each as an ADDED event) and the list's version, from
// which a watch sees only later changes.
struct PodList {
  std::vector<WatchEvent> pods;
  std::string resourceVersion;
};

// Receives each event; returning false ends the watch.
using EventHandler = std::function<bool(const WatchEvent&)>;

// Waits for the duration unless *cancel (when given) turns true first.
using Sleeper = std::function<void(std::chrono::steady_clock::duration, const std::atomic<bool>*)>;

struct ClientOptions {
  PluginRunner runPlugin;
  WallClock now;
  // Paces the resumption of a watch that ended at once; a real wait when empty.
  Sleeper sleep;
  bool stdinIsTerminal = false;
  std::string userAgent;
  Getenv env;  // for the proxy variables; the process environment when empty
  double connectTimeout = 30.0;
  // Seconds a request may go without a byte of the reply (0: no limit).
  // Watches are exempt: TCP keep-alive probes find a peer that went away.
  double readTimeout = 0.0;
};

// The impersonation headers of a user (as, as-uid, as-groups, as-user-extra);
// an extra key's bytes other than token characters are percent-encoded.
http::Headers ImpersonationHeaders(const User& user);

class Client {
 public:
  Client(ClientConfig config, ClientOptions options);
  ~Client();

  Result<std::vector<Namespace>> ListNamespaces();
  // `cancel` set from another thread ends the request ("request cancelled").
  Result<PodList> ListPods(const std::string& ns, const std::string& selector,
                           const std::atomic<bool>* cancel = nullptr);

  // Watches the pods of `ns` matching the label selector until the handler
  // says stop, the limits end it or a request fails. A stream the server
  // ends early is resumed from the last resourceVersion seen (from scratch
  // when that has expired).
  Status WatchPods(const std::string& ns, const std::string& selector, const WatchLimits& limits,
                   const EventHandler& onEvent);

  const ClientConfig& config() const { return config_; }

 private:
  Result<http::Response> get(const std::string& pathAndQuery, const http::ChunkHandler* onChunk,
                             const std::atomic<bool>* cancel);
  Result<http::Client*> connection(const Credential& credential);
  Error wrap(const std::string& message) const;
  Error statusError(const http::Response& response) const;

  ClientConfig config_;
  ClientOptions options_;
  Authenticator auth_;
  std::string proxy_;
  std::string proxyError_;
  std::unique_ptr<http::Client> http_;
  std::string httpCert_;  // the plugin certificate http_ was made with
};

}  // namespace vorlane::kube
