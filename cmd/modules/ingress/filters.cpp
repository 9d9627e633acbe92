// The --filter expressions of the ingress routes get command. Malformed or
// unknown expressions hide every route rather than fail the command.
#include <algorithm>

#include "cmd/modules/ingress/ingress.h"

namespace vorlane::modules::ingress {

using nlohmann::json;

namespace {

// Tolerates any shape: a non-object or an absent key gives nullptr, so lookups can be chained
// without exceptions. A key that holds null still gives a pointer, which the callers' type checks
// reject. The pointer refers into the given object and must not outlive it.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A case-sensitive substring test: "url=/v1" matches "/api/v1/x", and an empty value matches any
// url that is a string.
bool urlContains(const json& route, const std::string& value) {
  const json* source = member(route, "source");
  const json* url = source ? member(*source, "url") : nullptr;
  return url && url->is_string() &&
         url->get_ref<const std::string&>().find(value) != std::string::npos;
}

bool anyTargetHost(const json& route, const std::string& host) {
  const json* targets = member(route, "targets");
  if (!targets || !targets->is_array()) return false;
  return std::any_of(targets->begin(), targets->end(), [&](const json& target) {
    const json* h = member(target, "host");
    return h && h->is_string() && h->get_ref<const std::string&>() == host;
  });
}

// A route without hosts answers every host.
bool servesHost(const json& route, const std::string& value) {
  const json* source = member(route, "source");
  const json* hosts = source ? member(*source, "hosts") : nullptr;
  // Only an empty array counts as having no hosts; a missing or non-array "hosts" matches nothing.
  if (!hosts || !hosts->is_array()) return false;
  if (hosts->empty()) return true;
  return std::any_of(hosts->begin(), hosts->end(),
                     [&](const json& h) { return h.is_string() && (h == value || h == "*"); });
}

bool matches(const std::string& project, const std::string& expression, const json& route) {
  // Splits at the first '=', so the value may hold more of them: "url=/a?b=c" gives the key "url"
  // and the value "/a?b=c".
  auto eq = expression.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = expression.substr(0, eq);
  const std::string value = expression.substr(eq + 1);
  if (key == "url") return urlContains(route, value);
  // With project "shop", "service=cart" looks for the exact target host
  // "cart.shop.svc.cluster.local".
  if (key == "service") return anyTargetHost(route, value + "." + project + ".svc.cluster.local");
  if (key == "target-host") return anyTargetHost(route, value);
  if (key == "request-host") return servesHost(route, value);
  return false;
}

}  // namespace

bool applyFilters(const std::string& project, const std::vector<std::string>& filters,
                  const json& route) {
  // Expressions combine as a logical and, stopping at the first that fails; an empty list passes
  // every route.
  return std::all_of(filters.begin(), filters.end(),
                     [&](const std::string& f) { return matches(project, f, route); });
}

}  // namespace vorlane::modules::ingress
