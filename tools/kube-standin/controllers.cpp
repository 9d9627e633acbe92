/*
 * Answers a store event by writing the dependent objects and the status a cluster's controllers
 * would produce. Work goes down one level per event: a Deployment's event writes ReplicaSets, a
 * ReplicaSet's or StatefulSet's event writes Pods, and readiness is read back from the level
 * below. React keeps no state of its own and works out the wanted objects from the event each
 * time, so repeating an event must find the same names and write nothing new. It reads
 * store.objects_ directly without taking a lock.
 */
#include "tools/kube-standin/controllers.h"

#include <functional>

namespace vorlane::kubestandin {

using nlohmann::json;

namespace {

constexpr const char* kNeverReady = "standin.vorlane.dev/never-ready";

// Only the string "true" counts. The object must already have metadata, since a const json cannot
// supply a missing key.
bool neverReady(const json& object) {
  return object["metadata"].value("annotations", json::object()).value(kNeverReady, "") == "true";
}

json ownerReference(const json& owner) {
  return {{"apiVersion", owner["apiVersion"]},
          {"kind", owner["kind"]},
          {"name", owner["metadata"]["name"]},
          {"uid", owner["metadata"]["uid"]},
          {"controller", true},
          {"blockOwnerDeletion", true}};
}

// Compares uids instead of names, so an object recreated under an old name does not take over its
// predecessor's dependents.
bool ownedBy(const json& object, const json& owner) {
  for (const auto& ref : object["metadata"].value("ownerReferences", json::array()))
    if (ref.value("uid", "") == owner["metadata"].value("uid", "")) return true;
  return false;
}

// A short, stable hash of a pod template, as controllers name revisions.
std::string templateHash(const json& podTemplate) {
  // Object keys are dumped in sorted order, so templates that differ only in key order hash alike.
  size_t h = std::hash<std::string>{}(podTemplate.dump());
  const char* digits = "bcdfghjklmnpqrstvwxz2456789";
  std::string out;
  // Writes ten base-27 digits, lowest first: a hash of 28 would give "ccbbbbbbbb".
  for (int i = 0; i < 10; ++i, h /= 27) out += digits[h % 27];
  return out;
}

// Times come from the pod's creationTimestamp, not the clock, so computing the status again gives
// the same value.
json runningStatus(const json& pod) {
  json statuses = json::array();
  for (const auto& c : pod["spec"].value("containers", json::array()))
    statuses.push_back(
        {{"name", c.value("name", "")},
         {"image", c.value("image", "")},
         {"ready", true},
         {"started", true},
         {"restartCount", 0},
         {"state", {{"running", {{"startedAt", pod["metadata"]["creationTimestamp"]}}}}}});
  return {{"phase", "Running"},
          {"conditions",
           {{{"type", "Initialized"}, {"status", "True"}},
            {{"type", "Ready"}, {"status", "True"}},
            {{"type", "ContainersReady"}, {"status", "True"}},
            {{"type", "PodScheduled"}, {"status", "True"}}}},
          {"containerStatuses", statuses}};
}

}  // namespace

void Controllers::React(Store& store, const Event& event) {
  const std::string& kind = event.kind->kind;
  if (event.type == "DELETED") return;
  const json& object = event.object;
  std::string ns = object["metadata"].value("namespace", "");
  auto kindOf = [](const char* group, const char* resource) {
    return FindKind(group, "v1", resource);
  };
  // Returns a pointer into the store's map, or null when there is no such object.
  auto find = [&](const Kind& k, const std::string& name) -> const json* {
    auto it = store.objects_.find(Store::key(k, ns, name));
    return it == store.objects_.end() ? nullptr : &it->second.object;
  };
  // Keys are sorted, so the scan starts at the prefix and stops at the first key without it. It
  // returns copies, which lets callers add and remove objects while looping over the result.
  auto owned = [&](const Kind& k) {
    std::vector<json> out;
    std::string p = Store::prefix(k, ns);
    for (auto it = store.objects_.lower_bound(p);
         it != store.objects_.end() && it->first.starts_with(p); ++it)
      if (ownedBy(it->second.object, object)) out.push_back(it->second.object);
    return out;
  };
  // An equal status is not written again; otherwise a repeated event would modify the object each
  // time, and a reaction that triggers further events might never settle.
  auto setStatus = [&](const Kind& k, const json& current, const json& status) {
    if (current.value("status", json::object()) == status) return;
    json changed = current;
    changed["status"] = status;
    (void)store.storeLocked(k, current, changed, true);
  };

  if (kind == "Pod") {
    // A new pod starts at once unless it is told never to.
    if (event.type == "ADDED" && !neverReady(object))
      setStatus(*event.kind, object, runningStatus(object));
    return;
  }
  if (kind == "Job") {
    // Once "succeeded" is present the Job is left alone. Start and completion share one timestamp,
    // so it appears to take no time.
    if (!neverReady(object) && !object.value("status", json::object()).contains("succeeded"))
      setStatus(*event.kind, object,
                {{"succeeded", 1},
                 {"startTime", object["metadata"]["creationTimestamp"]},
                 {"completionTime", object["metadata"]["creationTimestamp"]},
                 {"conditions", {{{"type", "Complete"}, {"status", "True"}}}}});
    return;
  }
  // Other kinds, DaemonSets and CronJobs among them, get no reaction.
  if (kind != "Deployment" && kind != "ReplicaSet" && kind != "StatefulSet") return;
  const json& spec = object["spec"];
  long replicas = spec.value("replicas", 1L);
  json podTemplate = spec.value("template", json::object());
  bool hold = neverReady(object);
  // Copying the mark into the template carries it down to the pods, where it is acted on. This
  // precedes the hashing, so setting or removing the mark also changes the ReplicaSet's name.
  if (hold) podTemplate["metadata"]["annotations"][kNeverReady] = "true";

  if (kind == "Deployment") {
    const Kind& rsKind = *kindOf("apps", "replicasets");
    // Hashed before the pod-template-hash label is added, as the label holds the result. The same
    // template leads back to the same ReplicaSet, and a changed one to a new name.
    std::string hash = templateHash(podTemplate);
    json rsTemplate = podTemplate;
    rsTemplate["metadata"]["labels"]["pod-template-hash"] = hash;
    std::string rsName = object["metadata"].value("name", "") + "-" + hash;
    const json* rs = find(rsKind, rsName);
    json selector = spec.value("selector", json::object());
    // Narrows the selector to this revision's pods, which would otherwise match those of older
    // ReplicaSets too.
    selector["matchLabels"]["pod-template-hash"] = hash;
    json want = {
        {"apiVersion", "apps/v1"},
        {"kind", "ReplicaSet"},
        {"metadata",
         {{"name", rsName},
          {"namespace", ns},
          {"labels", rsTemplate["metadata"]["labels"]},
          {"ownerReferences", {ownerReference(object)}}}},
        {"spec", {{"replicas", replicas}, {"selector", selector}, {"template", rsTemplate}}}};
    // An existing ReplicaSet can differ only in its replica count here, because a different
    // template would have given another name.
    if (rs == nullptr) {
      (void)store.createLocked(rsKind, ns, want);
    } else if ((*rs)["spec"].value("replicas", 1L) != replicas) {
      json changed = *rs;
      changed["spec"]["replicas"] = replicas;
      (void)store.storeLocked(rsKind, *rs, changed, false);
    }
    // Older ReplicaSets of this Deployment scale to nothing.
    for (const auto& old : owned(rsKind))
      if (old["metadata"]["name"] != rsName && old["spec"].value("replicas", 1L) != 0) {
        json changed = old;
        changed["spec"]["replicas"] = 0;
        (void)store.storeLocked(rsKind, old, changed, false);
      }
    // Looked up again because the writes above may have created or changed it. Without a status
    // yet, the ready count is 0.
    const json* current = find(rsKind, rsName);
    long ready =
        current ? (*current).value("status", json::object()).value("readyReplicas", 0L) : 0;
    const json* self = find(*event.kind, object["metadata"].value("name", ""));
    if (self)
      setStatus(*event.kind, *self,
                {{"observedGeneration", object["metadata"].value("generation", 1L)},
                 {"replicas", replicas},
                 {"updatedReplicas", replicas},
                 {"readyReplicas", ready},
                 {"availableReplicas", ready},
                 {"conditions",
                  {{{"type", "Available"}, {"status", ready >= replicas ? "True" : "False"}}}}});
    return;
  }

  // ReplicaSets and StatefulSets own their pods directly.
  const Kind& podKind = *kindOf("", "pods");
  std::string name = object["metadata"].value("name", "");
  std::string revision = name + "-" + templateHash(podTemplate);
  std::vector<std::string> names;
  // Names depend only on the index, so a repeated event finds its existing pods. StatefulSet "db"
  // with 2 replicas gets db-0 and db-1; a ReplicaSet appends five characters hashed from the
  // index.
  for (long i = 0; i < replicas; ++i)
    names.push_back(kind == "StatefulSet" ? name + "-" + std::to_string(i)
                                          : name + "-" + templateHash(json(i)).substr(0, 5));
  // Scaling down happens here: going from 3 to 1, a StatefulSet "db" loses db-1 and db-2.
  for (const auto& pod : owned(podKind)) {
    std::string podName = pod["metadata"].value("name", "");
    if (std::find(names.begin(), names.end(), podName) == names.end())
      store.removeLocked(Store::key(podKind, ns, podName), "Background");
  }
  for (const auto& podName : names) {
    if (find(podKind, podName)) continue;
    json pod = {
        {"apiVersion", "v1"}, {"kind", "Pod"}, {"spec", podTemplate.value("spec", json::object())}};
    // The template's metadata brings the labels and any never-ready mark along.
    pod["metadata"] = podTemplate.value("metadata", json::object());
    pod["metadata"]["name"] = podName;
    pod["metadata"]["ownerReferences"] = {ownerReference(object)};
    if (kind == "StatefulSet") pod["metadata"]["labels"]["controller-revision-hash"] = revision;
    (void)store.createLocked(podKind, ns, pod);
  }
  // Counted after the pods are created and removed, from fresh copies. Pods held in Pending are
  // not counted.
  long ready = 0;
  for (const auto& pod : owned(podKind))
    if (pod.value("status", json::object()).value("phase", "") == "Running") ++ready;
  const json* self = find(*event.kind, name);
  // The workload may no longer be in the store, and then there is no status to write.
  if (!self) return;
  json status = {{"observedGeneration", object["metadata"].value("generation", 1L)},
                 {"replicas", replicas},
                 {"readyReplicas", ready},
                 {"availableReplicas", ready}};
  if (kind == "StatefulSet") {
    status["currentReplicas"] = replicas;
    status["updatedReplicas"] = replicas;
    status["currentRevision"] = revision;
    status["updateRevision"] = revision;
  } else {
    status["fullyLabeledReplicas"] = replicas;
  }
  setStatus(*event.kind, *self, status);
}

}  // namespace vorlane::kubestandin
