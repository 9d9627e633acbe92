/*
 * Splits a path on slashes, takes off a leading namespace pair, looks up the resource in the table
 * of kinds and reads what follows as object name and subresource. A path whose scope does not fit
 * its kind is turned down.
 */
#include "tools/kube-standin/paths.h"

#include <vector>

namespace vorlane::kubestandin {

std::optional<Target> ParseTarget(const std::string& group, const std::string& version,
                                  const std::string& rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    parts.push_back(rest.substr(start, slash == std::string::npos ? slash : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // An empty rest, a doubled slash or a trailing slash each produce an empty part and are rejected
  // here.
  for (const auto& p : parts)
    if (p.empty()) return std::nullopt;
  Target t;
  size_t at = 0;
  // namespaces/NS/RESOURCE... is a namespaced path unless it names the namespace itself.
  if (parts.size() >= 3 && parts[0] == "namespaces" && group.empty() && parts[2] != "status" &&
      parts[2] != "finalize") {
    t.ns = parts[1];
    at = 2;
  } else if (parts.size() >= 3 && parts[0] == "namespaces" && !group.empty()) {
    t.ns = parts[1];
    at = 2;
  }
  if (at >= parts.size()) return std::nullopt;
  t.kind = FindKind(group, version, parts[at]);
  if (t.kind == nullptr || t.kind->namespaced != !t.ns.empty()) {
    // A namespaced kind may also be listed across every namespace.
    if (t.kind == nullptr || !t.ns.empty() || parts.size() > at + 1) return std::nullopt;
  }
  // For "namespaces/db/pods/x" at is 2, so the name is x; for "namespaces/db" at stays 0 and the
  // name is db.
  if (parts.size() > at + 1) t.name = parts[at + 1];
  if (parts.size() > at + 2) t.subresource = parts[at + 2];
  if (parts.size() > at + 3) return std::nullopt;
  if (!t.subresource.empty() && (t.subresource != "status" || !t.kind->hasStatus))
    return std::nullopt;
  return t;
}

}  // namespace vorlane::kubestandin
