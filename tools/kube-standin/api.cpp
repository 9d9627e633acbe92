/*
 * Turns HTTP requests into store operations and the results into JSON answers. Install binds the
 * routes once; each routed request then rereads the script through script(), which may reseed the
 * store before the request uses it. Resource paths meet in resource(), whose steps depend on their
 * order: the user is needed to authorize, the parsed target gives the kind and verb, and a
 * scripted failure is looked up by both before the verb reaches the store. Most answers leave
 * through reply(), which also logs them; code that fills the response itself has to call
 * log_.Record as well.
 */
#include "tools/kube-standin/api.h"

#include <cctype>

#include "tools/kube-standin/access.h"
#include "tools/kube-standin/kinds.h"
#include "tools/kube-standin/patch.h"
#include "tools/kube-standin/paths.h"
#include "tools/kube-standin/protobuf.h"
#include "tools/kube-standin/watch.h"

namespace vorlane::kubestandin {

using nlohmann::json;

// Holds references to the request and response, so a Call must not outlive the handler that built
// it. An empty user means nobody has been authenticated yet.
struct Api::Call {
  const httplib::Request& req;
  httplib::Response& res;
  std::string user;
};

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The parameter counts as set even without a value: `?watch`, `?watch=1` and `?watch=true` all
// watch, while `watch=0` and `watch=False` give a plain list.
bool isWatch(const httplib::Request& req) {
  if (!req.has_param("watch")) return false;
  std::string v = lower(req.get_param_value("watch"));
  return v != "0" && v != "false";
}

// The verb depends on the target as well as the method. A GET that names an object is "get" even
// with watch=true, and a DELETE without a name becomes "deletecollection". These strings are what
// Authorize and the script's "verbs" lists are given to compare.
std::string verbOf(const httplib::Request& req, const Target& t) {
  if (req.method == "GET") return !t.name.empty() ? "get" : isWatch(req) ? "watch" : "list";
  if (req.method == "POST") return "create";
  if (req.method == "PUT") return "update";
  if (req.method == "PATCH") return "patch";
  if (req.method == "DELETE") return t.name.empty() ? "deletecollection" : "delete";
  return lower(req.method);
}

// The request body as JSON: a JSON text or a Kubernetes protobuf frame.
std::optional<json> bodyOf(const httplib::Request& req) {
  // Only the start of the header is compared, so parameters after the media type do not matter.
  if (req.get_header_value("Content-Type").starts_with(kProtobufType))
    return DecodeProtobuf(req.body);
  // With exceptions switched off, malformed text comes back as a discarded value, which becomes
  // nullopt here and a 400 in resource().
  auto j = json::parse(req.body, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

json Api::script() {
  // The lock covers both the read of the script and its application, so two requests arriving
  // together cannot interleave their changes to the store.
  std::lock_guard lock(scriptMutex_);
  bool changed = false;
  json s = script_.Current(&changed);
  // Applied only on a change; otherwise each request would seed and compact the store again. Keys
  // missing from the new script fall back to their defaults, so dropping "terminatingMs" sets the
  // delay back to 0.
  if (changed) {
    store_.SeedNamespaces(s.value("namespaces", json::array()));
    store_.SetTerminating(std::chrono::milliseconds(s.value("terminatingMs", 0L)));
    if (s.value("compacted", false)) store_.Compact();
  }
  return s;
}

void Api::reply(Call& call, int code, const json& body, const std::string& type) {
  log_.Record(call.req, code, call.user);
  call.res.status = code;
  call.res.set_content(body.dump(), type);
}

void Api::Install(httplib::Server& http, int port) {
  // Wraps a fixed-path handler with the script read and authentication. `path` is kept as a bare
  // pointer, so it has to be a string literal; it serves only to recognise /version, which answers
  // without a user.
  auto plain = [this](const char* path, auto answer) {
    return [this, path, answer](const httplib::Request& req, httplib::Response& res) {
      json s = script();
      Call call{req, res, Authenticate(s, req).value_or("")};
      if (std::string(path) != "/version" && call.user.empty())
        return reply(call, 401, Unauthorized().body);
      answer(call);
    };
  };
  http.Get("/version", plain("/version", [this](Call& c) {
             reply(c, 200,
                   {{"major", "1"},
                    {"minor", "30"},
                    {"gitVersion", "v1.30.0"},
                    {"gitCommit", "7c48c2bd72b9bf5c44d21d7338cc7bea77d0ad2a"},
                    {"gitTreeState", "clean"},
                    {"buildDate", "2024-04-17T17:27:03Z"},
                    {"goVersion", "go1.22.2"},
                    {"compiler", "gc"},
                    {"platform", "linux/amd64"}});
           }));
  // One path serves two formats, chosen by the Accept header: clients asking for
  // APIGroupDiscoveryList get everything in one document, the others get the older lists and then
  // ask per group and version.
  auto discovery = [this, port](bool core) {
    return [this, port, core](Call& c) {
      if (c.req.get_header_value("Accept").find("as=APIGroupDiscoveryList") != std::string::npos)
        return reply(c, 200, AggregatedDiscovery(core), kAggregatedDiscovery);
      reply(c, 200, core ? LegacyVersions("127.0.0.1:" + std::to_string(port)) : LegacyGroups());
    };
  };
  http.Get("/api", plain("/api", discovery(true)));
  http.Get("/apis", plain("/apis", discovery(false)));
  http.Get("/api/v1",
           plain("/api/v1", [this](Call& c) { reply(c, 200, LegacyResources("", "v1")); }));
  http.Get(R"(/apis/([^/]+)/([^/]+))", plain("/apis/G/V", [this](Call& c) {
             json list = LegacyResources(c.req.matches[1], c.req.matches[2]);
             // LegacyResources returns null when no kind has this group and version, and the
             // answer is then plain text instead of a JSON body.
             if (list.is_null()) {
               log_.Record(c.req, 404, c.user);
               c.res.status = 404;
               return c.res.set_content("404 page not found\n", "text/plain");
             }
             reply(c, 200, list);
           }));
  // An empty openapi_v2.Document: clients then skip their schema checks.
  http.Get("/openapi/v2", plain("/openapi/v2", [this](Call& c) {
             log_.Record(c.req, 200, c.user);
             c.res.status = 200;
             c.res.set_content("", "application/com.github.proto-openapi.spec.v2.v1.0+protobuf");
           }));
  auto core = [this](const httplib::Request& req, httplib::Response& res) {
    resource(req, res, "", "v1", req.matches[1]);
  };
  // The captures split the path: /apis/apps/v1/namespaces/demo/deployments/web gives group "apps",
  // version "v1" and the rest "namespaces/demo/deployments/web".
  auto grouped = [this](const httplib::Request& req, httplib::Response& res) {
    resource(req, res, req.matches[1], req.matches[2], req.matches[3]);
  };
  const char* corePath = R"(/api/v1/(.+))";
  const char* groupPath = R"(/apis/([^/]+)/([^/]+)/(.+))";
  http.Get(corePath, core).Post(corePath, core).Put(corePath, core).Patch(corePath, core);
  http.Delete(corePath, core);
  http.Get(groupPath, grouped).Post(groupPath, grouped).Put(groupPath, grouped);
  http.Patch(groupPath, grouped).Delete(groupPath, grouped);
  // httplib also runs this handler for error answers the routes produced. Leaving any 404 that has
  // a body alone keeps those from being logged a second time; an unrouted path arrives here with
  // an empty body.
  http.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (res.status != 404 || !res.body.empty()) return;
    log_.Record(req, 404, "");
    res.set_content("404 page not found\n", "text/plain");
  });
}

void Api::resource(const httplib::Request& req, httplib::Response& res, const std::string& group,
                   const std::string& version, const std::string& rest) {
  json s = script();
  Call call{req, res, ""};
  auto user = Authenticate(s, req);
  if (!user) return reply(call, 401, Unauthorized().body);
  call.user = *user;
  auto target = ParseTarget(group, version, rest);
  if (!target) {
    log_.Record(req, 404, call.user);
    res.status = 404;
    return res.set_content("404 page not found\n", "text/plain");
  }
  const Kind& kind = *target->kind;
  std::string verb = verbOf(req, *target);
  // Authorize yields a value only on denial. It runs before the scripted failures, so a user
  // without access sees the denial even on a resource scripted to fail.
  if (auto denied = Authorize(s, call.user, verb, kind, target->ns, target->name))
    return reply(call, denied->code, denied->body);

  // Failures are keyed by plural resource name, and a missing or empty "verbs" list matches any
  // verb. With {"secrets": {"verbs": ["create"], "code": 503}}, creating a secret answers 503 with
  // reason InternalError, while getting one carries on to the store.
  const json fail = s.value("fail", json::object());
  if (fail.contains(kind.resource)) {
    const json& f = fail[kind.resource];
    json verbs = f.value("verbs", json::array());
    if (verbs.empty() || std::find(verbs.begin(), verbs.end(), verb) != verbs.end()) {
      int code = f.value("code", 500);
      // A scripted "body" is sent as it stands, as text/plain unless "contentType" says otherwise,
      // so a script can answer with something that is not a Status object.
      if (f.contains("body")) {
        log_.Record(req, code, call.user);
        res.status = code;
        return res.set_content(f["body"].get<std::string>(), f.value("contentType", "text/plain"));
      }
      return reply(call, code,
                   MakeFailure(code, f.value("reason", "InternalError"),
                               f.value("message", "scripted failure"))
                       .body);
    }
  }

  // okCode applies to success alone; a failed Result brings its own code and body.
  auto answer = [&](const Result& r, int okCode = 200) {
    if (!r) return reply(call, r.error().code, r.error().body);
    reply(call, okCode, *r);
  };
  bool statusOnly = target->subresource == "status";
  const std::string& ns = target->ns;
  const std::string& name = target->name;

  if (verb == "watch") {
    long timeout = req.has_param("timeoutSeconds")
                       ? std::atol(req.get_param_value("timeoutSeconds").c_str())
                       : 1800;
    // atol gives 0 for text that is not a number, so `timeoutSeconds=abc`, zero and negative
    // values all end up at 1800.
    if (timeout <= 0) timeout = 1800;
    // Pod watches ask the script first; a null plan means none applies, and the watch is served
    // from the store like that of any other kind.
    if (kind.resource == "pods") {
      json plan = script_.NextWatch();
      if (!plan.is_null()) {
        log_.Record(req, 200, call.user);
        return ServeScriptedWatch(res, script_, plan, ns, req.get_param_value("labelSelector"),
                                  timeout);
      }
    }
    WatchRequest w{&kind, ns, req.get_param_value("resourceVersion"), {}, {}, timeout};
    if (req.has_param("labelSelector"))
      w.labels = Selector::ParseLabels(req.get_param_value("labelSelector"));
    if (req.has_param("fieldSelector"))
      w.fields = Selector::ParseFields(req.get_param_value("fieldSelector"));
    // An absent selector means no filter, but one that is present and did not parse must be
    // refused, or the client would receive unfiltered events.
    if ((req.has_param("labelSelector") && !w.labels) ||
        (req.has_param("fieldSelector") && !w.fields))
      return reply(call, 400, BadRequest("unable to parse requirement").body);
    // Logged when the watch opens, since the response does not pass through reply().
    log_.Record(req, 200, call.user);
    return ServeWatch(res, store_, std::move(w));
  }
  if (verb == "list") {
    std::optional<Selector> labels, fields;
    if (req.has_param("labelSelector") &&
        !(labels = Selector::ParseLabels(req.get_param_value("labelSelector"))))
      return reply(call, 400, BadRequest("unable to parse requirement").body);
    if (req.has_param("fieldSelector") &&
        !(fields = Selector::ParseFields(req.get_param_value("fieldSelector"))))
      return reply(call, 400, BadRequest("invalid field selector").body);
    // The options point at the local selectors, which therefore have to live until List returns. A
    // missing limit reads as an empty string and becomes 0.
    ListOptions options{ns, labels ? &*labels : nullptr, fields ? &*fields : nullptr,
                        std::atol(req.get_param_value("limit").c_str()),
                        req.get_param_value("continue")};
    return answer(store_.List(kind, options));
  }
  if (verb == "get") return answer(store_.Get(kind, ns, name));

  // Stays empty when no body was sent. Deletes accept that; the check after them turns it into a
  // 400 for the verbs that need an object.
  std::optional<json> body;
  if (!req.body.empty()) {
    body = bodyOf(req);
    if (!body) return reply(call, 400, BadRequest("the request body could not be decoded").body);
  }
  if (verb == "delete" || verb == "deletecollection") {
    std::string policy = req.get_param_value("propagationPolicy");
    // A policy in the body wins over the one in the query string.
    if (body && body->contains("propagationPolicy"))
      policy = (*body)["propagationPolicy"].get<std::string>();
    if (verb == "delete") return answer(store_.Delete(kind, ns, name, policy));
    auto list = store_.List(kind, {ns, nullptr, nullptr, 0, ""});
    auto labels = Selector::ParseLabels(req.get_param_value("labelSelector"));
    for (const auto& item : (*list)["items"])
      if (!labels || labels->Matches(item))
        store_.Delete(kind, ns, item["metadata"].value("name", ""), policy);
    return reply(call, 200,
                 {{"kind", "Status"},
                  {"apiVersion", "v1"},
                  {"metadata", json::object()},
                  {"status", "Success"}});
  }
  if (!body) return reply(call, 400, BadRequest("the request has no body").body);
  if (verb == "create") {
    if (!name.empty())
      return reply(call, 405,
                   MakeFailure(405, "MethodNotAllowed",
                               "the server does not allow this "
                               "method on the requested resource")
                       .body);
    return answer(store_.Create(kind, ns, *body), 201);
  }
  if (verb == "update") return answer(store_.Update(kind, ns, name, *body, statusOnly));
  if (verb == "patch") {
    std::string type = req.get_header_value("Content-Type");
    bool strategic = type.starts_with("application/strategic-merge-patch+json");
    if (!strategic && !type.starts_with("application/merge-patch+json"))
      return reply(call, 415,
                   MakeFailure(415, "UnsupportedMediaType",
                               "the body of the request was in an unknown format - accepted "
                               "media types include: application/merge-patch+json, "
                               "application/strategic-merge-patch+json")
                       .body);
    // A strategic merge is accepted only for kinds in the Kinds() table; Kubernetes likewise
    // refuses it for custom resources.
    if (strategic && FindKindOf(kind.apiVersion(), kind.kind) == nullptr)
      return reply(call, 415, BadRequest("strategic merge patch is not supported").body);
    const json patch = *body;
    // The patch is applied inside the callback, to the object Modify hands over, instead of to a
    // copy fetched beforehand that might have gone stale. The captures are references, so the
    // callback is valid only during this call.
    return answer(store_.Modify(
        kind, ns, name,
        [&](const json& current) {
          return strategic ? StrategicMergePatch(current, patch) : MergePatch(current, patch);
        },
        statusOnly));
  }
  reply(call, 405,
        MakeFailure(405, "MethodNotAllowed",
                    "the server does not allow this method on the requested resource")
            .body);
}

}  // namespace vorlane::kubestandin
