/*
 * Turns the Service and Role records into the JSON objects that stand for them. The two public
 * ToJson functions build the outer object and call the local helpers for the nested parts; nothing
 * is kept between calls. Some keys are left out when their field is empty or unset, while others
 * are always written, so a reader can tell the two kinds apart only from the code here. Keys come
 * out sorted by name, as nlohmann::json stores them, whatever the order of assignment.
 */
#include "cmd/model/service.h"

#include <nlohmann/json.hpp>

namespace vorlane::model {

using nlohmann::json;

namespace {

void putIfSet(json& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

template <class T, class F>
json listOf(const std::vector<T>& items, F convert) {
  // Starts as an array because a default json value is null: without this, an empty list would be
  // written as null instead of [].
  json out = json::array();
  for (const auto& item : items) out.push_back(convert(item));
  return out;
}

json strings(const std::vector<std::string>& values) { return json(values); }
// An empty map is written as {}, so the key keeps its object type.
json stringMap(const std::map<std::string, std::string>& values) {
  return values.empty() ? json::object() : json(values);
}

json toJson(const ScaleConfig& s) {
  return {{"replicas", s.Replicas},
          {"minReplicas", s.MinReplicas},
          {"maxReplicas", s.MaxReplicas},
          {"concurrency", s.Concurrency},
          {"mode", s.Mode}};
}

json toJson(const AutoScaleTrigger& t) {
  // authRef is always present: null without a reference, otherwise an object holding the
  // secretMapping list.
  json ref = nullptr;
  if (t.AuthenticatedRef) {
    // The doubled braces matter: a list made only of pairs that start with a string becomes an
    // object, here one with a single key.
    ref = {{"secretMapping",
            listOf(t.AuthenticatedRef->SecretMapping, [](const AutoScaleAuthRefMapping& m) {
              return json{{"param", m.Parameter}, {"key", m.Key}};
            })}};
  }
  return {
      {"name", t.Name}, {"type", t.Type}, {"metadata", stringMap(t.MetaData)}, {"authRef", ref}};
}

json toJson(const AutoScaleConfig& a) {
  json out = {{"pollingInterval", a.PollingInterval},
              {"coolDownInterval", a.CoolDownInterval},
              {"minReplicas", a.MinReplicas},
              {"maxReplicas", a.MaxReplicas}};
  // The triggers key is left out when there are none, unlike the lists in a task, which are
  // written as [].
  if (!a.Triggers.empty())
    out["triggers"] = listOf(a.Triggers, [](const auto& t) { return toJson(t); });
  return out;
}

json toJson(const Task& t) {
  json out;
  // The id is written even when empty, while an empty name is dropped.
  out["id"] = t.ID;
  putIfSet(out, "name", t.Name);
  out["ports"] = listOf(t.Ports, [](const Port& p) {
    return json{{"name", p.Name}, {"protocol", p.Protocol}, {"port", p.PortNumber}};
  });
  json resources = {{"cpu", t.Resources.CPU}, {"memory", t.Resources.Memory}};
  // The gpu key appears only for a task that asks for one; cpu and memory are always there.
  if (t.Resources.GPU)
    resources["gpu"] = {{"type", t.Resources.GPU->Type}, {"value", t.Resources.GPU->Value}};
  out["resources"] = std::move(resources);
  out["docker"] = {{"image", t.Docker.Image},
                   {"cmd", strings(t.Docker.Cmd)},
                   {"secret", t.Docker.Secret},
                   {"imagePullPolicy", t.Docker.ImagePullPolicy}};
  out["env"] = stringMap(t.Env);
  out["secrets"] = strings(t.Secrets);
  out["runtime"] = t.Runtime;
  return out;
}

// A template because Whitelist and Upstream are separate types that share these two fields.
template <class T>
json peer(const T& p) {
  return json{{"projectId", p.ProjectID}, {"service", p.Service}};
}

}  // namespace

json ToJson(const Service& s) {
  // With only an ID set, the result holds id, empty tasks, whitelists and upstreams, and
  // statsInclusionPrefixes; scale, autoScale, labels and affinity are absent.
  json out = json::object();
  putIfSet(out, "id", s.ID);
  putIfSet(out, "name", s.Name);
  putIfSet(out, "projectId", s.ProjectID);
  putIfSet(out, "version", s.Version);
  if (s.Scale) out["scale"] = toJson(*s.Scale);
  if (s.AutoScale) out["autoScale"] = toJson(*s.AutoScale);
  if (!s.Labels.empty()) out["labels"] = stringMap(s.Labels);
  out["tasks"] = listOf(s.Tasks, [](const Task& t) { return toJson(t); });
  if (!s.Affinity.empty()) {
    out["affinity"] = listOf(s.Affinity, [](const Affinity& a) {
      return json{{"attribute", a.Attribute},
                  {"value", a.Value},
                  {"weight", a.Weight},
                  {"operator", a.Operator}};
    });
  }
  // The lambda picks the type for peer, as the bare name of a template cannot be passed to listOf.
  out["whitelists"] = listOf(s.Whitelist, [](const Whitelist& w) { return peer(w); });
  out["upstreams"] = listOf(s.Upstreams, [](const Upstream& u) { return peer(u); });
  out["statsInclusionPrefixes"] = s.StatsInclusionPrefixes;
  return out;
}

// Every key is written whatever its value: an empty id stays "" and a role without rules has
// "rules": [].
json ToJson(const Role& r) {
  return {{"id", r.ID},
          {"project", r.Project},
          {"service", r.Service},
          {"type", r.Type},
          {"rules", listOf(r.Rules, [](const Rule& rule) {
             return json{{"apiGroups", strings(rule.APIGroups)},
                         {"verbs", strings(rule.Verbs)},
                         {"resources", strings(rule.Resources)}};
           })}};
}

}  // namespace vorlane::model
