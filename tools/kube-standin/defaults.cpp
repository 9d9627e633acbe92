/*
 * Fills in a new object according to its kind, changing it in place. Most spec fields are set only
 * where the client left them out, while the status of Namespaces, Pods, Services is overwritten
 * whatever was sent. Kinds without a branch pass through untouched.
 */
#include "tools/kube-standin/defaults.h"

#include "tools/kube-standin/base64.h"

namespace vorlane::kubestandin {

using nlohmann::json;

namespace {

// An explicit null counts as missing; any other value the client sent, even 0 or an empty string,
// is kept.
void setDefault(json& object, const char* key, const json& value) {
  if (!object.contains(key) || object[key].is_null()) object[key] = value;
}

void podTemplate(json& spec) {
  // A missing or malformed template is left as it is instead of being invented.
  if (!spec.contains("template") || !spec["template"].is_object()) return;
  json& pod = spec["template"];
  setDefault(pod, "spec", json::object());
  setDefault(pod["spec"], "restartPolicy", "Always");
  setDefault(pod["spec"], "dnsPolicy", "ClusterFirst");
}

}  // namespace

void ApplyDefaults(const Kind& kind, json& object, long serial) {
  const std::string& k = kind.kind;
  if (k == "Namespace") {
    std::string name = object["metadata"]["name"];
    object["metadata"]["labels"]["kubernetes.io/metadata.name"] = name;
    object["spec"] = {{"finalizers", {"kubernetes"}}};
    object["status"] = {{"phase", "Active"}};
  } else if (k == "Pod") {
    setDefault(object, "spec", json::object());
    // A pod starts out Pending; Controllers::React moves it on to Running.
    object["status"] = {{"phase", "Pending"}};
  } else if (k == "Service") {
    setDefault(object, "spec", json::object());
    json& spec = object["spec"];
    setDefault(spec, "type", "ClusterIP");
    setDefault(spec, "sessionAffinity", "None");
    // "None" marks a headless Service, which gets no address.
    if (spec.value("clusterIP", "") != "None") {
      std::string ip =
          "10.96." + std::to_string((serial / 250) % 250) + "." + std::to_string(serial % 250 + 2);
      spec["clusterIP"] = ip;
      spec["clusterIPs"] = {ip};
    }
    object["status"] = {{"loadBalancer", json::object()}};
  } else if (k == "Deployment") {
    setDefault(object, "spec", json::object());
    json& spec = object["spec"];
    setDefault(spec, "replicas", 1);
    setDefault(spec, "strategy",
               {{"type", "RollingUpdate"},
                {"rollingUpdate", {{"maxUnavailable", "25%"}, {"maxSurge", "25%"}}}});
    setDefault(spec, "revisionHistoryLimit", 10);
    setDefault(spec, "progressDeadlineSeconds", 600);
    podTemplate(spec);
  } else if (k == "StatefulSet") {
    setDefault(object, "spec", json::object());
    json& spec = object["spec"];
    setDefault(spec, "replicas", 1);
    setDefault(spec, "podManagementPolicy", "OrderedReady");
    setDefault(spec, "updateStrategy",
               {{"type", "RollingUpdate"}, {"rollingUpdate", {{"partition", 0}}}});
    setDefault(spec, "revisionHistoryLimit", 10);
    podTemplate(spec);
  } else if (k == "ReplicaSet" || k == "DaemonSet" || k == "Job") {
    // These share one branch because each carries a pod template; the counts differ by kind.
    setDefault(object, "spec", json::object());
    if (k == "ReplicaSet") setDefault(object["spec"], "replicas", 1);
    if (k == "Job") {
      setDefault(object["spec"], "completions", 1);
      setDefault(object["spec"], "parallelism", 1);
      setDefault(object["spec"], "backoffLimit", 6);
    }
    podTemplate(object["spec"]);
  } else if (k == "Secret") {
    setDefault(object, "type", "Opaque");
    // stringData is write-only: folded into data, never stored.
    if (object.contains("stringData") && object["stringData"].is_object()) {
      // A key in both maps takes its value from stringData: "token": "abc" is stored in data as
      // "YWJj". Values that are not strings are dropped with the erase below.
      for (const auto& [key, value] : object["stringData"].items())
        if (value.is_string()) object["data"][key] = EncodeBase64(value.get<std::string>());
      object.erase("stringData");
    }
  }
}

}  // namespace vorlane::kubestandin
