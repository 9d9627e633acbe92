/*
 * Rereads the script file under the mutex whenever the script or the next watch is asked for, and
 * hands out copies.
 */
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
  // Text that does not parse, or is not an object, counts as an empty script.
  script_ = json::parse(text_, nullptr, false);
  if (!script_.is_object()) script_ = json::object();
  // The flag stays set until Current reports it, even if NextWatch did the reload. Resource
  // versions are not reset and keep rising.
  changed_ = true;
  watches_ = 0;
}

json Script::Current(bool* changed) {
  std::lock_guard lock(mutex_);
  reloadLocked();
  if (changed) *changed = changed_;
  changed_ = false;
  return script_;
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
