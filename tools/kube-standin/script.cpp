#include "tools/kube-standin/script.h"

#include <fstream>
#include <sstream>

namespace vorlane::kubestandin {

using nlohmann::json;

void Script::reloadLocked() {
  std::ifstream in(path_);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (text.str() == text_) return;
  text_ = text.str();
  script_ = json::parse(text_, nullptr, false);
  if (!script_.is_object()) script_ = json::object();
  listed_.clear();
  watches_ = 0;
}

json Script::Current() {
  std::lock_guard lock(mutex_);
  reloadLocked();
  return script_;
}

json Script::ListNamespaces() {
  std::lock_guard lock(mutex_);
  reloadLocked();
  json items = json::array();
  for (const auto& ns : script_.value("namespaces", json::array())) {
    std::string name = ns.value("name", "");
    long seen = listed_[name]++;
    if (ns.contains("lists") && seen >= ns["lists"].get<long>()) continue;
    items.push_back({
        {"metadata",
         {{"name", name},
          {"uid", "0f1e2d3c-" + std::to_string(name.size()) + "-4b5a-9687-a1b2c3d4e5f6"},
          {"resourceVersion", std::to_string(++resourceVersion_)},
          {"creationTimestamp", "2026-01-02T03:04:05Z"},
          {"labels", {{"kubernetes.io/metadata.name", name}}}}},
        {"spec", {{"finalizers", {"kubernetes"}}}},
        {"status", {{"phase", ns.value("phase", "Active")}}},
    });
  }
  return {{"kind", "NamespaceList"},
          {"apiVersion", "v1"},
          {"metadata", {{"resourceVersion", std::to_string(++resourceVersion_)}}},
          {"items", items}};
}

json Script::NextWatch() {
  std::lock_guard lock(mutex_);
  reloadLocked();
  auto watches = script_.value("watches", json::array());
  size_t k = watches_++;
  return k < watches.size() ? watches[k] : json();
}

std::string Script::NextResourceVersion() {
  std::lock_guard lock(mutex_);
  return std::to_string(++resourceVersion_);
}

}  // namespace vorlane::kubestandin
