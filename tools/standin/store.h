// The stored configuration, in memory and (optionally) mirrored to a JSON file.
//
// Layout: {"resources": {kind: {key: {"segments": {name: value}, "value": any}}}}, where
// `segments` are the identifying path segments an object was applied under and `key` joins them.
#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/core/result.h"

namespace vorlane::standin {

class Store {
 public:
  explicit Store(std::string path) : path_(std::move(path)) {}

  // Reads the file if one was named; a missing file is an empty state.
  Status Load();

  nlohmann::json Snapshot() const;
  Status Replace(nlohmann::json state);

  // Runs `read` on the resources under the lock.
  template <class F>
  auto Read(F&& read) const {
    std::lock_guard lock(mutex_);
    return read(state_["resources"]);
  }
  // Runs `change` under the lock and saves when it reports a change.
  Status Update(const std::function<bool(nlohmann::json& resources)>& change);

  // Held while the process exits so no save is cut short.
  std::mutex& mutex() { return mutex_; }

  // Checks the layout above so handlers can index it without further checks.
  static Status Validate(const nlohmann::json& state);

 private:
  Status saveLocked() const;

  std::string path_;
  mutable std::mutex mutex_;
  nlohmann::json state_ = {{"resources", nlohmann::json::object()}};
};

}  // namespace vorlane::standin
