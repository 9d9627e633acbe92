// The stand-in's object store: every object by group, resource, namespace
// and name, with the metadata the server owns (uid, resourceVersion,
// generation, creationTimestamp), a history of changes for watches, the
// namespace life cycle (Terminating for a while, then gone with its
// contents) and garbage collection through ownerReferences.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/kube-standin/kinds.h"
#include "tools/kube-standin/selectors.h"
#include "tools/kube-standin/status.h"

namespace vorlane::kubestandin {

using Result = std::expected<nlohmann::json, Failure>;

struct Event {
  long resourceVersion = 0;
  std::string type;  // ADDED, MODIFIED, DELETED
  const Kind* kind = nullptr;
  nlohmann::json object;
};

struct ListOptions {
  std::string ns;  // "" lists every namespace
  const Selector* labels = nullptr;
  const Selector* fields = nullptr;
  long limit = 0;
  std::string continueToken;
};

class Store {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs after every stored change, under the store's lock; may change more.
  using Reactor = std::function<void(Store&, const Event&)>;

  void SetReactor(Reactor reactor) { reactor_ = std::move(reactor); }

  Result Create(const Kind& kind, const std::string& ns, nlohmann::json object);
  Result Get(const Kind& kind, const std::string& ns, const std::string& name);
  // A List object of the kind, with the list's resourceVersion.
  Result List(const Kind& kind, const ListOptions& options);
  // A PUT: a stale resourceVersion is a Conflict, an empty one is not checked.
  Result Update(const Kind& kind, const std::string& ns, const std::string& name,
                nlohmann::json object, bool statusOnly);
  // A PATCH: `change` turns the stored object into the new one.
  Result Modify(const Kind& kind, const std::string& ns, const std::string& name,
                const std::function<nlohmann::json(const nlohmann::json&)>& change,
                bool statusOnly);
  Result Delete(const Kind& kind, const std::string& ns, const std::string& name,
                const std::string& propagationPolicy);

  long ResourceVersion();
  // The events after `resourceVersion`, waiting until there is one or `until`.
  std::vector<Event> EventsAfter(long resourceVersion, Clock::time_point until);
  // Whether a watch may start at this version (false: it is too old).
  bool Retains(long resourceVersion);
  // Stops the history here: a watch from an older version gets 410 Gone.
  void Compact();

  // The namespaces a script names: made when missing (phase, and "lists":
  // how many namespace lists still show it); those of the previous script
  // that it no longer names are removed with their contents.
  void SeedNamespaces(const nlohmann::json& namespaces);
  // How long a deleted namespace stays Terminating (0: removed at once).
  void SetTerminating(std::chrono::milliseconds time);

 private:
  friend class Controllers;
  struct Held {
    const Kind* kind;
    nlohmann::json object;
  };

  static std::string key(const Kind& kind, const std::string& ns, const std::string& name);
  static std::string prefix(const Kind& kind, const std::string& ns);
  Result createLocked(const Kind& kind, const std::string& ns, nlohmann::json object);
  Result storeLocked(const Kind& kind, const nlohmann::json& old, nlohmann::json object,
                     bool statusOnly);
  void removeLocked(const std::string& key, const std::string& propagationPolicy);
  void removeNamespaceLocked(const std::string& name);
  void emitLocked(const std::string& type, const Kind& kind, const nlohmann::json& object);
  void tickLocked();
  std::vector<std::string> ownedBy(const std::string& uid) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Held> objects_;
  std::deque<Event> history_;
  long compactedAt_ = 0;
  long resourceVersion_ = 1000;
  long uids_ = 0;
  std::map<std::string, long> lingering_;  // namespace -> lists it still appears in
  std::vector<std::string> seeded_;
  std::map<std::string, Clock::time_point> terminatingUntil_;
  std::chrono::milliseconds terminating_{0};
  Reactor reactor_;
  int reacting_ = 0;
};

}  // namespace vorlane::kubestandin
