/*
 * Keeps the state in memory between a locked read at construction and an explicit Save. Changes
 * made through State or AddNamespace are lost unless Save follows, whereas Record appends to its
 * own log at once.
 */
#include "tools/helm-standin/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace helmstandin {

Store::Store(std::string dir) : dir_(std::move(dir)) {
  lockFd_ = ::open((dir_ + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits until another process holding the lock closes it, so read, change and save do not
  // interleave.
  if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
  std::ifstream in(dir_ + "/state.json");
  std::stringstream ss;
  ss << in.rdbuf();
  // A missing or malformed file yields a non-object instead of an exception, and the defaults
  // below take over.
  state_ = nlohmann::json::parse(ss.str(), nullptr, false);
  if (!state_.is_object()) state_ = nlohmann::json::object();
  if (!state_.contains("namespaces")) state_["namespaces"] = {"default", "kube-system"};
  if (!state_.contains("releases")) state_["releases"] = nlohmann::json::array();
}

Store::~Store() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

bool Store::Save() {
  std::string tmp = dir_ + "/state.json.tmp";
  {
    std::ofstream out(tmp);
    out << state_.dump(1) << "\n";
    if (!out) return false;
  }
  // Renaming over the old file means a reader sees either the old state or the new one, not half
  // of each.
  return std::rename(tmp.c_str(), (dir_ + "/state.json").c_str()) == 0;
}

void Store::Record(const nlohmann::json& call) {
  std::ofstream out(dir_ + "/calls.jsonl", std::ios::app);
  out << call.dump() << "\n";
}

bool Store::HasNamespace(const std::string& ns) const {
  for (const auto& n : state_["namespaces"])
    if (n == ns) return true;
  return false;
}

void Store::AddNamespace(const std::string& ns) {
  if (!HasNamespace(ns)) state_["namespaces"].push_back(ns);
}

nlohmann::json* Store::Latest(const std::string& name, const std::string& ns) {
  nlohmann::json* best = nullptr;
  for (auto& r : state_["releases"]) {
    if (r.value("name", "") != name || r.value("namespace", "") != ns) continue;
    if (!best || r.value("version", 0) > best->value("version", 0)) best = &r;
  }
  return best;
}

}  // namespace helmstandin
