/*
 * Builds the Status bodies for failed calls. The helpers for particular failures put together the
 * message and the details, then pass both to MakeFailure, the single place where the body is laid
 * out. Callers get a Failure by value, and nothing is shared between calls.
 */
#include "tools/kube-standin/status.h"

namespace vorlane::kubestandin {

using nlohmann::json;

namespace {

// "secrets" or "deployments.apps", as messages name a resource.
std::string qualified(const std::string& group, const std::string& resource) {
  return group.empty() ? resource : resource + "." + group;
}

// The "kind" entry carries the plural resource, not the object's kind: group "apps", resource
// "deployments" and name "web" give name "web", group "apps", kind "deployments". For the core
// group the "group" entry is left out rather than sent empty.
json objectDetails(const std::string& group, const std::string& resource, const std::string& name) {
  json d = {{"name", name}};
  if (!group.empty()) d["group"] = group;
  d["kind"] = resource;
  return d;
}

}  // namespace

// The code goes both into the body and beside it, so the HTTP status and the Status body agree.
Failure MakeFailure(int code, const std::string& reason, const std::string& message,
                    const json& details) {
  json body = {{"kind", "Status"},    {"apiVersion", "v1"}, {"metadata", json::object()},
               {"status", "Failure"}, {"message", message}, {"reason", reason}};
  if (!details.is_null()) body["details"] = details;
  body["code"] = code;
  return {code, body};
}

Failure NotFound(const std::string& group, const std::string& resource, const std::string& name) {
  return MakeFailure(404, "NotFound", qualified(group, resource) + " \"" + name + "\" not found",
                     objectDetails(group, resource, name));
}

Failure AlreadyExists(const std::string& group, const std::string& resource,
                      const std::string& name) {
  return MakeFailure(409, "AlreadyExists",
                     qualified(group, resource) + " \"" + name + "\" already exists",
                     objectDetails(group, resource, name));
}

// Shares code 409 with AlreadyExists, so clients can tell the two apart only by the reason.
Failure Conflict(const std::string& group, const std::string& resource, const std::string& name) {
  return MakeFailure(409, "Conflict",
                     "Operation cannot be fulfilled on " + qualified(group, resource) + " \"" +
                         name +
                         "\": the object has been modified; please apply your changes to the "
                         "latest version and try again",
                     objectDetails(group, resource, name));
}

// Takes the kind ("ConfigMap") where the other helpers take group and resource. Two causes a: x
// and b: y end the message with "[a: x, b: y]", a single one with plain "a: x".
Failure Invalid(const std::string& kind, const std::string& name, const json& causes) {
  std::string message = kind + " \"" + name + "\" is invalid: ";
  json details = {{"name", name}, {"kind", kind}, {"causes", json::array()}};
  std::string joined;
  for (const auto& c : causes) {
    std::string field = c.value("field", "");
    std::string text = c.value("message", "");
    joined += (joined.empty() ? "" : ", ") + field + ": " + text;
    // The field is a separate entry here, so this message stays without the field prefix that the
    // joined text has.
    details["causes"].push_back(
        {{"reason", c.value("reason", "FieldValueInvalid")}, {"message", text}, {"field", field}});
  }
  // Several causes are listed in brackets, as the server's aggregate does.
  message += causes.size() > 1 ? "[" + joined + "]" : joined;
  return MakeFailure(422, "Invalid", message, details);
}

// An empty name means the call addressed no single object, and an empty ns means cluster scope.
// Verb "get" on secret "db" in "prod" reads: secrets "db" is forbidden: User "bob" cannot get
// resource "secrets" in API group "" in the namespace "prod".
Failure Forbidden(const std::string& user, const std::string& verb, const std::string& group,
                  const std::string& resource, const std::string& name, const std::string& ns) {
  std::string what = qualified(group, resource) + (name.empty() ? "" : " \"" + name + "\"");
  std::string scope = ns.empty() ? "at the cluster scope" : "in the namespace \"" + ns + "\"";
  json details = {{"kind", resource}};
  if (!name.empty()) details = {{"name", name}, {"kind", resource}};
  if (!group.empty()) details["group"] = group;
  return MakeFailure(403, "Forbidden",
                     what + " is forbidden: User \"" + user + "\" cannot " + verb + " resource \"" +
                         resource + "\" in API group \"" + group + "\" " + scope,
                     details);
}

Failure Unauthorized() { return MakeFailure(401, "Unauthorized", "Unauthorized"); }

Failure BadRequest(const std::string& message) { return MakeFailure(400, "BadRequest", message); }

}  // namespace vorlane::kubestandin
