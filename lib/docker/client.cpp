/*
 * Runs container requests against the Docker engine over HTTP and turns its JSON replies into
 * plain structs. Connect comes first: it pings the engine while version_ is still empty, then sets
 * version_, which call() puts into the path of later requests. The operations share one path:
 * call() sends, expect() checks the status against the accepted codes, and listing and inspecting
 * go on to parse() and read fields. An absent or wrongly typed field reads as a default, while a
 * failed transport, an unexpected status or a malformed document comes back as an error.
 */
#include "lib/docker/client.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "lib/http/url.h"
#include "lib/jsonread/jsonread.h"

namespace vorlane::docker {

namespace {

using nlohmann::json;

constexpr double kStopGraceSeconds = 10;

// An absent key and a value of another type, null included, both read as "", so callers need no
// checks of their own.
std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

Labels labelsOf(const json& j) {
  Labels out;
  if (!j.is_object()) return out;
  for (auto& [k, v] : j.items())
    if (v.is_string()) out[k] = v.get<std::string>();
  return out;
}

Result<json> parse(const http::Response& reply, const char* what) {
  auto doc = jsonread::Parse(reply.body);
  if (!doc)
    return Fail(std::string("the Docker engine sent a malformed ") + what + ": " +
                doc.error().message);
  // Moved because doc is a wrapper around the value: returning *doc would copy the whole document.
  return std::move(*doc);
}

}  // namespace

// http_ is built from endpoint_ and not from the parameter, which has been moved from by then.
// This relies on endpoint_ being declared before http_.
Client::Client(Endpoint endpoint) : endpoint_(std::move(endpoint)), http_(endpoint_.settings) {}

Result<std::unique_ptr<Client>> Client::Connect(Endpoint endpoint) {
  std::unique_ptr<Client> c(new Client(std::move(endpoint)));
  VORLANE_TRY_ASSIGN(auto reply, c->call("GET", "/_ping"));
  VORLANE_TRY(c->expect(reply, {200}));
  if (!c->endpoint_.apiVersion.empty()) {
    c->version_ = c->endpoint_.apiVersion;
  } else if (auto v = http::FindHeader(reply.headers, "Api-Version")) {
    // The engine's own version: the fields read here are the same in every
    // version, and an engine refuses versions newer than its own.
    c->version_ = std::string(*v);
  }
  return c;
}

Result<http::Response> Client::call(const std::string& method, const std::string& pathAndQuery,
                                    double quietSeconds) {
  // With version_ "1.41", "/containers/json" is sent to baseUrl + "/v1.41/containers/json";
  // without a version the path follows baseUrl directly.
  std::string url = endpoint_.baseUrl + (version_.empty() ? "" : "/v" + version_) + pathAndQuery;
  VORLANE_TRY_ASSIGN(auto request, http::NewRequest(method, url));
  // The wait is added to the configured time-out, so 30 s and 10 quiet seconds give 40. A setting
  // of 0 is left alone, as adding to it would turn it into a 10 s limit.
  if (quietSeconds > 0 && http_.settings().readTimeout > 0)
    request.readTimeout = http_.settings().readTimeout + quietSeconds;
  auto reply = http_.Send(request);
  if (!reply) {
    const Error& e = reply.error();
    std::string why = e.code != 0 ? std::strerror(e.code) : e.message;
    return Fail(
        Error("Cannot connect to the Docker engine at " + endpoint_.host + ": " + why, e.code));
  }
  return reply;
}

Status Client::expect(const http::Response& reply, std::initializer_list<int> ok) {
  for (int s : ok)
    if (reply.status == s) return Ok();
  // A body that does not parse becomes a null document, so the failure to parse never hides the
  // engine's own error.
  json doc = jsonread::Parse(reply.body).value_or(json());
  std::string message = doc.is_object() ? text(doc, "message") : "";
  // Not the engine's JSON: its first line says more than the status does
  // (a TLS port answers plain HTTP with a sentence).
  if (message.empty() && !doc.is_object())
    message = reply.body.substr(0, reply.body.find_first_of("\r\n"));
  if (message.empty()) message = reply.statusText;
  return Fail("Error response from the Docker engine: " + message);
}

Result<std::vector<Container>> Client::ListContainers(const ListOptions& options) {
  http::QueryParams query;
  if (options.all) query.emplace_back("all", "1");
  // The filters travel as one JSON object in a single parameter, such as {"name":["a","b"]}.
  if (!options.filters.empty()) query.emplace_back("filters", json(options.filters).dump());
  std::string q = http::EncodeQuery(query);
  VORLANE_TRY_ASSIGN(auto reply, call("GET", "/containers/json" + (q.empty() ? "" : "?" + q)));
  VORLANE_TRY(expect(reply, {200}));
  VORLANE_TRY_ASSIGN(auto doc, parse(reply, "container list"));
  if (!doc.is_array()) return Fail("the Docker engine sent a malformed container list");
  std::vector<Container> out;
  for (const json& item : doc) {
    if (!item.is_object()) continue;
    Container c;
    c.id = text(item, "Id");
    c.image = text(item, "Image");
    c.state = text(item, "State");
    if (auto names = item.find("Names"); names != item.end() && names->is_array())
      for (const json& n : *names)
        if (n.is_string()) c.names.push_back(n.get<std::string>());
    if (auto labels = item.find("Labels"); labels != item.end()) c.labels = labelsOf(*labels);
    out.push_back(std::move(c));
  }
  return out;
}

Result<ContainerDetails> Client::InspectContainer(const std::string& id) {
  VORLANE_TRY_ASSIGN(auto reply, call("GET", "/containers/" + http::PathEscape(id) + "/json"));
  VORLANE_TRY(expect(reply, {200}));
  VORLANE_TRY_ASSIGN(auto doc, parse(reply, "container description"));
  if (!doc.is_object()) return Fail("the Docker engine sent a malformed container description");
  ContainerDetails d;
  d.id = text(doc, "Id");
  d.name = text(doc, "Name");
  // field returns references, possibly to empty, so empty has to live as long as they are used.
  const json empty = json::object();
  auto field = [&](const json& j, const char* key) -> const json& {
    auto it = j.find(key);
    return it != j.end() && it->is_object() ? *it : empty;
  };
  // Both calls of field yield the same object, which makes the two iterators comparable. Without a
  // State both come from empty and running stays false.
  if (auto running = field(doc, "State").find("Running"); running != field(doc, "State").end())
    d.running = running->is_boolean() && running->get<bool>();
  d.labels = labelsOf(field(field(doc, "Config"), "Labels"));
  d.networkMode = text(field(doc, "HostConfig"), "NetworkMode");
  for (auto& [name, net] : field(field(doc, "NetworkSettings"), "Networks").items())
    d.networks[name] = net.is_object() ? text(net, "IPAddress") : "";
  return d;
}

Status Client::StartContainer(const std::string& id) {
  VORLANE_TRY_ASSIGN(auto reply, call("POST", "/containers/" + http::PathEscape(id) + "/start"));
  // 304 is the reply for a container that already runs, so it counts as success.
  return expect(reply, {204, 304});
}

Status Client::StopContainer(const std::string& id) {
  // The engine answers once the container has stopped: after its stop time-out
  // (10 s unless the container sets another) when it ignores SIGTERM.
  VORLANE_TRY_ASSIGN(
      auto reply, call("POST", "/containers/" + http::PathEscape(id) + "/stop", kStopGraceSeconds));
  return expect(reply, {204, 304});
}

}  // namespace vorlane::docker
