/*
 * Resolves configuration keys to values, from one process-wide map of bindings. Binding only
 * records where a value may come from; raw picks the source on each read, so flags parsed or
 * variables set after binding still count. The typed getters parse the text raw returns, and a
 * value stored with Set wins over the other sources.
 */
#include "lib/cli/registry.h"

#include <cstdlib>

namespace vorlane::cli {

Registry& Registry::Get() {
  static Registry registry;
  return registry;
}

Status Registry::BindFlag(const std::string& key, Flag* flag) {
  if (flag == nullptr) return Fail("flag for key \"" + key + "\" does not exist");
  // Only the pointer is kept, so the flag must outlive its binding. BindEnv fills another field of
  // the same entry, so the two may be called in either order.
  bindings_[key].flag = flag;
  return Ok();
}

Status Registry::BindEnv(const std::string& key, const std::string& envVar) {
  if (key.empty() || envVar.empty()) return Fail("empty key or environment variable name");
  bindings_[key].env = envVar;
  return Ok();
}

void Registry::Set(const std::string& key, std::string value) {
  auto& b = bindings_[key];
  // A separate mark, not the text, tells that the key is overridden, so Set with "" still wins.
  b.overridden = true;
  b.value = std::move(value);
}

// The bindings go along with the overrides, so keys must be bound again afterwards.
void Registry::Reset() { bindings_.clear(); }

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      // The quotes themselves are dropped: a,"b,c" gives a and b,c.
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last item has no comma after it. Empty text therefore gives one empty item, not an empty
  // list.
  out.push_back(cur);
  return out;
}

std::vector<std::string> Registry::raw(const std::string& key, bool* found) const {
  *found = true;
  auto it = bindings_.find(key);
  if (it == bindings_.end()) {
    *found = false;
    return {};
  }
  const Binding& b = it->second;
  // Only a bound flag can mark a key as a list; with a variable alone, "a,b" stays one value.
  const bool isList = b.flag && b.flag->type == FlagType::StringList;
  if (b.overridden) return isList ? SplitList(b.value) : std::vector<std::string>{b.value};
  if (b.flag && b.flag->changed) {
    // When a plain flag is repeated, the last value wins. A list flag gathers them all: a,b and
    // then c gives a, b, c.
    if (!isList) return {b.flag->values.empty() ? "" : b.flag->values.back()};
    std::vector<std::string> all;
    for (auto& v : b.flag->values)
      for (auto& part : SplitList(v)) all.push_back(part);
    return all;
  }
  if (!b.env.empty()) {
    const char* v = std::getenv(b.env.c_str());
    if (v != nullptr && *v != '\0') return isList ? SplitList(v) : std::vector<std::string>{v};
  }
  if (b.flag) {
    // Tested first because SplitList would turn an empty default into a list with one empty item.
    if (isList)
      return b.flag->defaultValue.empty() ? std::vector<std::string>{}
                                          : SplitList(b.flag->defaultValue);
    return {b.flag->defaultValue};
  }
  *found = false;
  return {};
}

std::string Registry::GetString(const std::string& key) const {
  bool found;
  auto v = raw(key, &found);
  if (v.empty()) return "";
  if (v.size() == 1) return v[0];
  std::string joined;
  // Items are joined without the quotes that SplitList took off.
  for (size_t i = 0; i < v.size(); ++i) joined += (i ? "," : "") + v[i];
  return joined;
}

bool Registry::GetBool(const std::string& key) const {
  // Text that ParseBool refuses reads as false without an error; the number and duration getters
  // give zero in the same way.
  auto r = ParseBool(GetString(key));
  return r ? *r : false;
}

long long Registry::GetInt(const std::string& key) const {
  auto r = ParseInt(GetString(key));
  return r ? *r : 0;
}

std::chrono::nanoseconds Registry::GetDuration(const std::string& key) const {
  auto r = ParseDuration(GetString(key));
  return r ? *r : std::chrono::nanoseconds(0);
}

std::vector<std::string> Registry::GetStringList(const std::string& key) const {
  bool found;
  return raw(key, &found);
}

}  // namespace vorlane::cli
