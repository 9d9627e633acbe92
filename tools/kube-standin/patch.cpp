/*
 * Applies a patch to a JSON value and returns a new one, leaving both inputs as they were.
 * MergePatch recurses through objects and replaces everything else whole. The strategic form walks
 * objects the same way, but passes each array to mergeList, which pairs elements by a key chosen
 * from the field's name and calls back into strategic for each pair.
 */
#include "tools/kube-standin/patch.h"

#include <string>

namespace vorlane::kubestandin {

using nlohmann::json;

// A null patch value deletes its key: {"a":1,"b":{"c":2}} patched with {"a":null,"b":{"d":3}}
// gives {"b":{"c":2,"d":3}}. A key new to the target is merged into a null, so nulls nested in the
// patch are dropped instead of stored.
json MergePatch(const json& target, const json& patch) {
  if (!patch.is_object()) return patch;
  json out = target.is_object() ? target : json::object();
  for (const auto& [key, value] : patch.items()) {
    if (value.is_null())
      out.erase(key);
    else
      out[key] = MergePatch(out.contains(key) ? out[key] : json(), value);
  }
  return out;
}

namespace {

// The merge key of a list field of the built-in kinds; "" when the list is replaced.
std::string mergeKey(const std::string& field, const json& list) {
  // Both containers and services have a "ports" list, so the patch's elements decide: one with
  // containerPort selects that key, otherwise port is used.
  if (field == "ports") {
    for (const auto& e : list)
      if (e.is_object() && e.contains("containerPort")) return "containerPort";
    return "port";
  }
  if (field == "volumeMounts" || field == "volumeDevices") return "mountPath";
  if (field == "containers" || field == "initContainers" || field == "ephemeralContainers" ||
      field == "env" || field == "volumes" || field == "imagePullSecrets" ||
      field == "hostAliases" || field == "conditions")
    return field == "hostAliases" ? "ip" : field == "conditions" ? "type" : "name";
  return "";
}

json strategic(const json& target, const json& patch);

json mergeList(const std::string& field, const json& target, const json& patch) {
  std::string key = mergeKey(field, patch);
  if (key.empty() || !target.is_array()) {
    // Elements carrying a $patch directive are instructions, not data, and must not end up in the
    // stored list.
    json out = json::array();
    for (const auto& e : patch)
      if (!(e.is_object() && e.contains("$patch"))) out.push_back(e);
    return out;
  }
  // Existing elements keep their positions and new ones go to the end: names [a, b] patched with
  // [b, c] give [a, b, c], with b merged.
  json out = target;
  for (const auto& e : patch) {
    if (!e.is_object() || !e.contains(key)) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const json& t) {
      return t.is_object() && t.contains(key) && t[key] == e[key];
    });
    if (e.value("$patch", "") == "delete") {
      if (it != out.end()) out.erase(it);
    } else if (it != out.end()) {
      *it = strategic(*it, e);
    } else {
      // Merging into an empty object strips nulls and directives from the new element.
      out.push_back(strategic(json::object(), e));
    }
  }
  return out;
}

json strategic(const json& target, const json& patch) {
  if (!patch.is_object()) return patch;
  if (patch.value("$patch", "") == "replace") {
    json out = patch;
    out.erase("$patch");
    return out;
  }
  json out = target.is_object() ? target : json::object();
  for (const auto& [key, value] : patch.items()) {
    if (key.starts_with("$setElementOrder/") || key == "$patch" || key == "$retainKeys") continue;
    if (key.starts_with("$deleteFromPrimitiveList/")) {
      std::string field = key.substr(key.find('/') + 1);
      if (out.contains(field) && out[field].is_array()) {
        json kept = json::array();
        for (const auto& e : out[field])
          if (std::find(value.begin(), value.end(), e) == value.end()) kept.push_back(e);
        out[field] = kept;
      }
      continue;
    }
    if (value.is_null()) {
      out.erase(key);
    } else if (value.is_array()) {
      out[key] = mergeList(key, out.contains(key) ? out[key] : json(), value);
    } else if (value.is_object()) {
      out[key] = strategic(out.contains(key) ? out[key] : json(), value);
    } else {
      out[key] = value;
    }
  }
  // This runs after the merge, so the listed keys already hold their patched values. With
  // $retainKeys ["type"], a sibling the target had, such as rollingUpdate, is dropped although the
  // patch never set it to null.
  if (patch.contains("$retainKeys") && patch["$retainKeys"].is_array()) {
    json kept = json::object();
    for (const auto& k : patch["$retainKeys"])
      if (k.is_string() && out.contains(k.get<std::string>()))
        kept[k.get<std::string>()] = out[k.get<std::string>()];
    out = kept;
  }
  return out;
}

}  // namespace

json StrategicMergePatch(const json& target, const json& patch) { return strategic(target, patch); }

}  // namespace vorlane::kubestandin
