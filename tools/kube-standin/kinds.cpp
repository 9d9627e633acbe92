/*
 * Holds the table of resource kinds served and derives the discovery documents from it. Lookups
 * return pointers into the table, and both discovery formats are built by walking it, so adding a
 * row is enough to make a kind appear in them. The aggregated form nests resources under groups,
 * while the legacy form spreads the same facts over separate version, group and resource lists.
 */
#include "tools/kube-standin/kinds.h"

#include <map>

namespace vorlane::kubestandin {

using nlohmann::json;

// The table is built on first use and never changes afterwards, so pointers to its entries stay
// valid while the program runs.
const std::vector<Kind>& Kinds() {
  // Rows of one group must stay next to each other and share one version: byGroup starts a new
  // group whenever the name changes, and the group documents take the version from the first row.
  // The two trailing flags are hasStatus and inAll, in that order.
  static const std::vector<Kind> kinds = {
      {"", "v1", "namespaces", "Namespace", false, {"ns"}, true},
      {"", "v1", "pods", "Pod", true, {"po"}, true, true},
      {"", "v1", "services", "Service", true, {"svc"}, true, true},
      {"", "v1", "configmaps", "ConfigMap", true, {"cm"}},
      {"", "v1", "secrets", "Secret", true, {}},
      {"", "v1", "serviceaccounts", "ServiceAccount", true, {"sa"}},
      {"", "v1", "persistentvolumeclaims", "PersistentVolumeClaim", true, {"pvc"}, true},
      {"", "v1", "persistentvolumes", "PersistentVolume", false, {"pv"}, true},
      {"", "v1", "endpoints", "Endpoints", true, {"ep"}},
      {"", "v1", "events", "Event", true, {"ev"}},
      {"apps", "v1", "deployments", "Deployment", true, {"deploy"}, true, true},
      {"apps", "v1", "replicasets", "ReplicaSet", true, {"rs"}, true, true},
      {"apps", "v1", "statefulsets", "StatefulSet", true, {"sts"}, true, true},
      {"apps", "v1", "daemonsets", "DaemonSet", true, {"ds"}, true, true},
      {"batch", "v1", "jobs", "Job", true, {}, true, true},
      {"batch", "v1", "cronjobs", "CronJob", true, {"cj"}, true, true},
      {"networking.k8s.io", "v1", "ingresses", "Ingress", true, {"ing"}, true},
      {"networking.k8s.io", "v1", "networkpolicies", "NetworkPolicy", true, {"netpol"}},
      {"policy", "v1", "poddisruptionbudgets", "PodDisruptionBudget", true, {"pdb"}, true},
      {"rbac.authorization.k8s.io", "v1", "roles", "Role", true, {}},
      {"rbac.authorization.k8s.io", "v1", "rolebindings", "RoleBinding", true, {}},
      {"rbac.authorization.k8s.io", "v1", "clusterroles", "ClusterRole", false, {}},
      {"rbac.authorization.k8s.io", "v1", "clusterrolebindings", "ClusterRoleBinding", false, {}},
      {"apiextensions.k8s.io",
       "v1",
       "customresourcedefinitions",
       "CustomResourceDefinition",
       false,
       {"crd"},
       true},
  };
  return kinds;
}

// Matches the plural resource name as it appears in a URL, case-sensitively; null when the table
// has no such row.
const Kind* FindKind(const std::string& group, const std::string& version,
                     const std::string& resource) {
  for (const auto& k : Kinds())
    if (k.group == group && k.version == version && k.resource == resource) return &k;
  return nullptr;
}

// The same lookup from the other side, by the apiVersion and kind that an object's own body
// carries.
const Kind* FindKindOf(const std::string& apiVersion, const std::string& kind) {
  for (const auto& k : Kinds())
    if (k.apiVersion() == apiVersion && k.kind == kind) return &k;
  return nullptr;
}

namespace {

json verbsOf(const Kind& k) {
  json verbs = {"create", "delete", "get", "list", "patch", "update", "watch"};
  // Namespaces can be deleted only one by one, as in Kubernetes, so the collection verb is not
  // advertised for them.
  if (k.resource != "namespaces") verbs.push_back("deletecollection");
  return verbs;
}

// The singular name is the kind in lower case: "ConfigMap" gives "configmap".
std::string singular(const Kind& k) {
  std::string s = k.kind;
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The group names in the order they are listed, each with its kinds.
std::vector<std::pair<std::string, std::vector<const Kind*>>> byGroup(bool core) {
  std::vector<std::pair<std::string, std::vector<const Kind*>>> groups;
  for (const auto& k : Kinds()) {
    // With core true only rows with an empty group remain, giving a single entry named ""; with
    // core false those rows are the ones left out.
    if (k.group.empty() != core) continue;
    // Compares with the last group only, which is why the table's order matters.
    if (groups.empty() || groups.back().first != k.group) groups.push_back({k.group, {}});
    groups.back().second.push_back(&k);
  }
  return groups;
}

}  // namespace

json AggregatedDiscovery(bool core) {
  json items = json::array();
  for (const auto& [group, kinds] : byGroup(core)) {
    json resources = json::array();
    for (const Kind* k : kinds) {
      json r = {{"resource", k->resource},
                {"responseKind", {{"group", k->group}, {"version", k->version}, {"kind", k->kind}}},
                {"scope", k->namespaced ? "Namespaced" : "Cluster"},
                {"singularResource", singular(*k)},
                {"verbs", verbsOf(*k)}};
      // Optional fields are left out instead of being sent empty.
      if (!k->shortNames.empty()) r["shortNames"] = k->shortNames;
      if (k->inAll) r["categories"] = {"all"};
      // Status is nested inside its resource here, whereas LegacyResources lists it as an entry of
      // its own.
      if (k->hasStatus)
        r["subresources"] = {
            {{"subresource", "status"},
             {"responseKind", {{"group", k->group}, {"version", k->version}, {"kind", k->kind}}},
             {"verbs", {"get", "patch", "update"}}}};
      resources.push_back(r);
    }
    // The first row's version stands for the whole group. byGroup never yields an empty group, so
    // front() is valid.
    items.push_back({{"metadata", {{"name", group}, {"creationTimestamp", nullptr}}},
                     {"versions",
                      {{{"version", kinds.front()->version},
                        {"resources", resources},
                        {"freshness", "Current"}}}}});
  }
  return {{"kind", "APIGroupDiscoveryList"},
          {"apiVersion", "apidiscovery.k8s.io/v2"},
          {"metadata", json::object()},
          {"items", items}};
}

json LegacyVersions(const std::string& serverAddress) {
  return {{"kind", "APIVersions"},
          {"versions", {"v1"}},
          {"serverAddressByClientCIDRs",
           {{{"clientCIDR", "0.0.0.0/0"}, {"serverAddress", serverAddress}}}}};
}

json LegacyGroups() {
  json groups = json::array();
  for (const auto& [group, kinds] : byGroup(false)) {
    // Each group has one version, so the same entry also serves as the preferred one.
    json v = {{"groupVersion", kinds.front()->apiVersion()}, {"version", kinds.front()->version}};
    groups.push_back({{"name", group}, {"versions", {v}}, {"preferredVersion", v}});
  }
  return {{"kind", "APIGroupList"}, {"apiVersion", "v1"}, {"groups", groups}};
}

// Takes an empty group for the core API. Rows are filtered directly, without byGroup, since only
// one group and version is wanted.
json LegacyResources(const std::string& group, const std::string& version) {
  json resources = json::array();
  for (const auto& k : Kinds()) {
    if (k.group != group || k.version != version) continue;
    json r = {{"name", k.resource},
              {"singularName", singular(k)},
              {"namespaced", k.namespaced},
              {"kind", k.kind},
              {"verbs", verbsOf(k)}};
    if (!k.shortNames.empty()) r["shortNames"] = k.shortNames;
    if (k.inAll) r["categories"] = {"all"};
    resources.push_back(r);
    // A resource with a status takes two entries, for example "deployments" and
    // "deployments/status".
    if (k.hasStatus)
      resources.push_back({{"name", k.resource + "/status"},
                           {"singularName", ""},
                           {"namespaced", k.namespaced},
                           {"kind", k.kind},
                           {"verbs", {"get", "patch", "update"}}});
  }
  // Null tells Api::Install that the group and version are unknown, which it answers with a 404.
  if (resources.empty()) return nullptr;
  // The core group has no prefix, so groupVersion is "v1" there but "apps/v1" for the apps group.
  return {{"kind", "APIResourceList"},
          {"apiVersion", "v1"},
          {"groupVersion", group.empty() ? version : group + "/" + version},
          {"resources", resources}};
}

}  // namespace vorlane::kubestandin
