// The stand-in's state directory: state.json (namespaces and every revision
// of every release) and calls.jsonl (one line per call), under a lock.
//
// state.json: {"namespaces": ["default", ...], "releases": [release, ...]}
// where a release is helm's release JSON plus "deployedNanos" (the last
// deployment in nanoseconds since the epoch).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace helmstandin {

class Store {
 public:
  // Locks the directory for the life of this object and reads the state.
  explicit Store(std::string dir);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  nlohmann::json& State() { return state_; }
  bool Save();
  void Record(const nlohmann::json& call);

  bool HasNamespace(const std::string& ns) const;
  void AddNamespace(const std::string& ns);
  // The latest revision of the release in ns, or nullptr.
  nlohmann::json* Latest(const std::string& name, const std::string& ns);

 private:
  std::string dir_;
  int lockFd_ = -1;
  nlohmann::json state_;
};

}  // namespace helmstandin
