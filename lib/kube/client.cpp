/*
 * Reads namespaces and pods from a Kubernetes API server and turns the JSON replies into plain
 * records. The list calls and the watch all go through get(), which fetches the credential, picks
 * the connection, adds the headers and retries once when a plugin's credential is refused. Pods
 * take one path through decodeEvent(), whether they come from a list or a watch line. The
 * connection is kept between calls and may be replaced by a later one without a lock, so calls on
 * one Client must not overlap; only the cancel and started flags are meant to cross threads.
 */
#include "lib/kube/client.h"

#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "lib/http/url.h"
#include "lib/jsonread/jsonread.h"
#include "lib/kube/proxy.h"

namespace vorlane::kube {

namespace {

using nlohmann::json;

// A stream that ends sooner than this is resumed only after a pause, so a
// server (or proxy) that closes watches at once is not hammered.
constexpr auto kQuickEnd = std::chrono::seconds(1);
// No watch event comes near this size; a stream that sends more without a
// line end is broken.
constexpr size_t kMaxEventBytes = 64u << 20;

// Gives the message of a Kubernetes Status body, or "" for anything else, including text that is
// not JSON, so that statusError() can fall back on the status code. The default for "kind" is a
// json value, not a string, so a kind of another type compares unequal instead of throwing.
std::string bodyMessage(const http::Response& r) {
  json body = jsonread::Parse(r.body).value_or(json());
  if (body.is_object() && body.value("kind", json("")) == "Status" && body.contains("message") &&
      body["message"].is_string())
    return body["message"].get<std::string>();
  return "";
}

// The texts Kubernetes clients give a reply that holds no Status.
std::string fallbackMessage(const http::Response& r) {
  switch (r.status) {
    case 401:
      return "the server has asked for the client to provide credentials";
    case 403:
      return "the server does not allow access to the requested resource";
    case 404:
      return "the server could not find the requested resource";
    case 429:
      return "the server has received too many requests and has asked us to try again later";
    case 503:
      return "the server is currently unable to handle the request";
    case 504:
      return "the server was unable to return a response in the time allotted, but may still be "
             "processing the request";
  }
  // 503 and 504 have returned above; the other server errors quote at most 200 bytes of the body,
  // so a long error page does not flood the message.
  if (r.status >= 500) {
    std::string body = r.body.size() > 200 ? r.body.substr(0, 200) + "..." : r.body;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    return "an error on the server (\"" + body + "\") has prevented the request from succeeding";
  }
  return "the server responded with the status code " + std::to_string(r.status) +
         " but did not return more information";
}

// A header name carries only token characters: others (and "%") are
// percent-encoded, as Kubernetes clients do, and the server decodes them.
std::string headerKeyEscape(const std::string& key) {
  static constexpr std::string_view kSpecial = "!#$&'*+-.^_`|~";
  std::string out;
  // The unsigned type matters: std::isalnum is undefined for negative values, and ch >> 4 must
  // index kHex from 0 to 15. A key "example.com/team" becomes "example.com%2Fteam", as '/' is
  // 0x2F.
  for (unsigned char ch : key) {
    if (std::isalnum(ch) || kSpecial.find(static_cast<char>(ch)) != std::string_view::npos) {
      out += static_cast<char>(ch);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// Sleeps in 20 ms slices so that a cancel is noticed soon; the steady clock keeps the wait right
// when the system time is changed.
void cancellableSleep(std::chrono::steady_clock::duration d, const std::atomic<bool>* cancel) {
  auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until && !(cancel && cancel->load()))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Turns one line of a watch into an event and keeps resourceVersion, the point to resume from, in
// step. A line that cannot be decoded becomes an ERROR event with the first 200 bytes quoted and
// leaves the version as it was.
WatchEvent decodeEvent(std::string_view line, std::string& resourceVersion) {
  WatchEvent ev;
  json j = jsonread::Parse(line).value_or(json());
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
    ev.type = "ERROR";
    ev.message =
        "unable to decode an event from the watch stream: " + std::string(line.substr(0, 200));
    return ev;
  }
  ev.type = j["type"].get<std::string>();
  // One arm is an lvalue and the other a temporary, so the conditional yields a copy, whose life
  // the reference extends.
  const json& obj = j.contains("object") && j["object"].is_object() ? j["object"] : json::object();
  const json meta = obj.value("metadata", json::object());
  if (ev.type == "ERROR") {
    // The type is checked first because value() with a string default throws when the member holds
    // another type.
    ev.message = obj.value("message", json("")).is_string() ? obj.value("message", "") : "";
    // Expired: start afresh rather than from a version the server forgot.
    if (obj.value("code", json(0)) == 410) resourceVersion.clear();
    return ev;
  }
  // This comes before the pod check so that events that are not pods, such as BOOKMARK, also move
  // the resume point forward.
  if (meta.is_object() && meta.contains("resourceVersion") && meta["resourceVersion"].is_string())
    resourceVersion = meta["resourceVersion"].get<std::string>();
  bool change = ev.type == "ADDED" || ev.type == "MODIFIED" || ev.type == "DELETED";
  ev.isPod = change && obj.value("kind", json("")) == "Pod";
  if (!ev.isPod) return ev;
  if (meta.is_object() && meta.contains("name") && meta["name"].is_string())
    ev.name = meta["name"].get<std::string>();
  const json status = obj.value("status", json::object());
  if (status.is_object() && status.contains("phase") && status["phase"].is_string())
    ev.phase = status["phase"].get<std::string>();
  return ev;
}

}  // namespace

// A header is repeated for each group and for each value of an extra key, not joined into one:
// groups "a" and "b" give two Impersonate-Group headers. Empty settings send nothing.
http::Headers ImpersonationHeaders(const User& u) {
  http::Headers out;
  if (!u.impersonate.empty()) out.emplace_back("Impersonate-User", u.impersonate);
  if (!u.impersonateUID.empty()) out.emplace_back("Impersonate-Uid", u.impersonateUID);
  for (const auto& g : u.impersonateGroups) out.emplace_back("Impersonate-Group", g);
  for (const auto& [k, values] : u.impersonateExtra)
    for (const auto& v : values) out.emplace_back("Impersonate-Extra-" + headerKeyEscape(k), v);
  return out;
}

// auth_ is built from config_ and options_, so those two must stay declared before it in the
// class. A failed proxy choice cannot be returned from here; it is kept in proxyError_, and get()
// reports it before sending anything.
Client::Client(ClientConfig config, ClientOptions options)
    : config_(std::move(config)),
      options_(std::move(options)),
      auth_(config_, options_.runPlugin, options_.now, options_.stdinIsTerminal) {
  Getenv env = options_.env ? options_.env : ProcessEnv();
  auto proxy = ProxyFor(config_.server, config_.cluster.proxyURL, env);
  if (proxy)
    proxy_ = *proxy;
  else
    proxyError_ = proxy.error().message;
}

Client::~Client() = default;

// Puts the server and context in front of a message. When no kubeconfig gave a cluster, it also
// lists the files looked for, since the default server is then the likely cause of the failure.
Error Client::wrap(const std::string& message) const {
  std::string where = "Kubernetes API at " + config_.server;
  where += config_.contextName.empty() ? " (no kubeconfig context)"
                                       : " (context \"" + config_.contextName + "\")";
  std::string text = where + ": " + message;
  if (config_.defaulted) {
    text += "; no kubeconfig gave a cluster (looked for";
    for (const auto& f : config_.searched) text += " " + f;
    text += "), set KUBECONFIG";
  }
  return Error(text);
}

// Prefers the server's own message to the fallback text; on a 401 it also names the credential
// that was refused.
Error Client::statusError(const http::Response& r) const {
  std::string message = bodyMessage(r);
  if (message.empty()) message = fallbackMessage(r);
  if (r.status == 401) message += " (the server refused " + auth_.Describe() + ")";
  return wrap(message);
}

// Returns the kept HTTP client, or builds a new one when the credential's certificate differs from
// the one it was made with. A new token needs no new client, because get() sends the Authorization
// header with each request. http_ owns the result, so the pointer holds only until the next
// rebuild.
Result<http::Client*> Client::connection(const Credential& credential) {
  if (http_ && credential.certPem == httpCert_) return http_.get();
  const Cluster& c = config_.cluster;
  const User& u = config_.user;
  http::Settings s;
  s.connectTimeout = options_.connectTimeout;
  s.readTimeout = options_.readTimeout;
  s.ca.file = c.certificateAuthority;
  s.ca.data = c.certificateAuthorityData;
  s.caOnly = true;
  s.insecureSkipVerify = c.insecureSkipTLSVerify;
  s.tlsServerName = c.tlsServerName;
  s.clientCert = {u.clientCertificate, u.clientCertificateData};
  s.clientKey = {u.clientKey, u.clientKeyData};
  // A certificate from the credential replaces both halves of the user's pair; the empty first
  // fields clear the file paths, so its certificate is never combined with the kubeconfig's key.
  if (!credential.certPem.empty()) {
    s.clientCert = {"", credential.certPem};
    s.clientKey = {"", credential.keyPem};
  }
  s.proxy = proxy_;
  http_ = std::make_unique<http::Client>(std::move(s));
  httpCert_ = credential.certPem;
  return http_.get();
}

// Sends one GET and returns the reply whatever its status; callers judge the status themselves.
// Without onChunk the reply is read by Send(), with it the body is streamed to the handler. Errors
// are already wrapped with the server and context, so callers pass them on unchanged.
Result<http::Response> Client::get(const std::string& pathAndQuery,
                                   const http::ChunkHandler* onChunk,
                                   const std::atomic<bool>* cancel) {
  if (!proxyError_.empty()) return std::unexpected(wrap(proxyError_));
  // Makes at most two passes: only a 401 on attempt 0 with a plugin in use goes round again, and
  // the credential is then fetched anew.
  for (int attempt = 0;; ++attempt) {
    auto credential = auth_.Get();
    if (!credential) return std::unexpected(wrap(credential.error().message));
    auto client = connection(*credential);
    if (!client) return std::unexpected(wrap(client.error().message));
    http::Request request;
    request.url = config_.server + pathAndQuery;
    request.headers.emplace_back("Accept", "application/json");
    if (!options_.userAgent.empty()) request.headers.emplace_back("User-Agent", options_.userAgent);
    if (!credential->authorization.empty())
      request.headers.emplace_back("Authorization", credential->authorization);
    for (auto& header : ImpersonationHeaders(config_.user))
      request.headers.push_back(std::move(header));
    request.cancel = cancel;
    // A watch may be quiet for its whole life; TCP keep-alive finds a dead peer.
    if (onChunk) request.readTimeout = 0;
    auto response = onChunk ? (*client)->Stream(request, *onChunk) : (*client)->Send(request);
    if (!response) return std::unexpected(wrap(response.error().message));
    // A plugin's credential may have been revoked before its stated expiry:
    // ask the plugin once more before giving up.
    if (response->status == 401 && auth_.UsesPlugin()) {
      // The second 401 is reported to the authenticator too, but that reply is returned to the
      // caller.
      auth_.Refused();
      if (attempt == 0) continue;
    }
    return response;
  }
}

Result<std::vector<Namespace>> Client::ListNamespaces() {
  auto response = get("/api/v1/namespaces", nullptr, nullptr);
  if (!response) return Fail(response.error());
  if (response->status != 200) return std::unexpected(statusError(*response));
  auto read = jsonread::Parse(response->body);
  if (!read)
    return std::unexpected(
        wrap("the namespace list could not be decoded: " + read.error().message));
  json body = std::move(*read);
  if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
    return std::unexpected(wrap("the namespace list could not be decoded"));
  std::vector<Namespace> out;
  // A name or phase that is missing or not a string leaves its field empty; the entry is still
  // added.
  for (const auto& item : body["items"]) {
    Namespace ns;
    const json meta = item.value("metadata", json::object());
    const json status = item.value("status", json::object());
    if (meta.is_object() && meta.contains("name") && meta["name"].is_string())
      ns.name = meta["name"].get<std::string>();
    if (status.is_object() && status.contains("phase") && status["phase"].is_string())
      ns.phase = status["phase"].get<std::string>();
    out.push_back(std::move(ns));
  }
  return out;
}

Result<PodList> Client::ListPods(const std::string& ns, const std::string& selector,
                                 const std::atomic<bool>* cancel) {
  auto response = get("/api/v1/namespaces/" + http::PathEscape(ns) + "/pods?" +
                          http::EncodeQuery(http::QueryParams{{"labelSelector", selector}}),
                      nullptr, cancel);
  if (!response) return Fail(response.error());
  if (response->status != 200) return std::unexpected(statusError(*response));
  auto read = jsonread::Parse(response->body);
  if (!read)
    return std::unexpected(wrap("the pod list could not be decoded: " + read.error().message));
  json body = std::move(*read);
  if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
    return std::unexpected(wrap("the pod list could not be decoded"));
  PodList out;
  // Copied, not referenced, because the kind is added to the item below.
  for (auto item : body["items"]) {
    if (!item.is_object()) continue;
    // Items of a Kubernetes list usually omit their kind, and decodeEvent() fills in the name and
    // phase only for a "Pod".
    item["kind"] = "Pod";
    // An item's own version is dropped: a watch has to start from the version of the whole list,
    // read after the loop.
    std::string ignored;
    out.pods.push_back(decodeEvent(json{{"type", "ADDED"}, {"object", item}}.dump(), ignored));
  }
  const json meta = body.value("metadata", json::object());
  if (meta.is_object() && meta.contains("resourceVersion") && meta["resourceVersion"].is_string())
    out.resourceVersion = meta["resourceVersion"].get<std::string>();
  return out;
}

// Runs one watch request per pass and starts another when the server ends the stream. It returns
// Ok on a cancel, a spent time limit or a stop from the handler, and an error on a failed request,
// a status other than 200 or 410, or an overlong line. ERROR events go to the handler like the
// others and do not end the watch by themselves.
Status Client::WatchPods(const std::string& ns, const std::string& selector,
                         const WatchLimits& limits, const EventHandler& onEvent) {
  // Lives outside the loop so that the version reached in one stream is where the next one
  // resumes; empty means a fresh start.
  std::string resourceVersion = limits.resourceVersion;
  auto cancelled = [&] { return limits.cancel && limits.cancel->load(); };
  while (!cancelled()) {
    // Asked again on each pass, so a resumed stream gets only the time that remains; without a
    // limit each request asks for 1800 seconds.
    long long left = limits.secondsLeft ? limits.secondsLeft() : 1800;
    if (left <= 0) return Ok();
    http::QueryParams query = {
        {"labelSelector", selector}, {"timeoutSeconds", std::to_string(left)}, {"watch", "true"}};
    if (!resourceVersion.empty()) query.emplace_back("resourceVersion", resourceVersion);
    std::string path =
        "/api/v1/namespaces/" + http::PathEscape(ns) + "/pods?" + http::EncodeQuery(query);

    // New for each stream: half a line left by a stream that broke off must not be joined to the
    // start of the next.
    std::string pending;
    bool stopped = false, tooLong = false;
    // Chunks may split lines anywhere, so the unfinished tail waits in pending. With "A\nB" and
    // then "C\n", the first call handles "A" and keeps "B", and the second handles "BC".
    http::ChunkHandler onChunk = [&](std::string_view chunk) {
      if (limits.started) *limits.started = true;
      pending.append(chunk);
      size_t start = 0;
      for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string_view line(pending.data() + start, nl - start);
        // Blank lines are skipped here, as decodeEvent() would report them as ERROR events.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        if (!onEvent(decodeEvent(line, resourceVersion))) {
          stopped = true;
          return false;
        }
      }
      // Erased only after the loop, because each line is a view into pending. The size check that
      // follows therefore measures just the unfinished line, not a large chunk of complete ones.
      pending.erase(0, start);
      if (pending.size() > kMaxEventBytes) {
        tooLong = true;
        return false;
      }
      return true;
    };
    auto began = std::chrono::steady_clock::now();
    auto response = get(path, &onChunk, limits.cancel);
    if (!response) {
      // A cancel also makes the request fail; that is the end the caller asked for, not an error.
      if (cancelled()) return Ok();
      return Fail(response.error());
    }
    // The version has expired: the next pass asks without one and gets the current pods again as
    // ADDED events.
    if (response->status == 410) {
      resourceVersion.clear();
    } else if (response->status != 200) {
      return std::unexpected(statusError(*response));
    }
    // Covers a watch that was accepted but ended before any chunk came.
    if (limits.started && response->status == 200) *limits.started = true;
    if (tooLong)
      return std::unexpected(wrap("a watch event longer than 64 MiB: the stream is broken"));
    if (stopped) return Ok();
    // A 410 reply passes through here as well, so restarts after an expired version are paced too.
    // The pause is the full second, not the rest of it: a stream that lasted 0.3 s is resumed
    // after about 1.3 s.
    if (std::chrono::steady_clock::now() - began < kQuickEnd) {
      if (options_.sleep)
        options_.sleep(kQuickEnd, limits.cancel);
      else
        cancellableSleep(kQuickEnd, limits.cancel);
    }
  }
  return Ok();
}

}  // namespace vorlane::kube
