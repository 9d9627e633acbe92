// vorlane-kube-standin: a local stand-in for the Kubernetes API over HTTPS,
// for tests. It makes its CA and certificates at start and writes them to
// --dir, answers the namespace list and pod watches as <dir>/script.json
// says, and appends each request to <dir>/requests.jsonl.
#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "tools/kube-standin/certs.h"
#include "tools/kube-standin/script.h"

using namespace vorlane::kubestandin;
using nlohmann::json;

namespace {

constexpr const char* kUsage =
    "usage: vorlane-kube-standin --dir DIR [--port N] [--server-name NAME]\n"
    "  --dir DIR           where ca.crt, client.crt, client.key, other-ca.crt go and\n"
    "                      script.json and requests.jsonl are read and written\n"
    "  --port N            loopback port (0, the default, picks a free one)\n"
    "  --server-name NAME  the server certificate names only NAME (not 127.0.0.1)\n";

struct Options {
  std::string dir;
  int port = 0;
  std::string serverName;
};

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

json status(int code, const std::string& reason, const std::string& message) {
  return {{"kind", "Status"},    {"apiVersion", "v1"}, {"metadata", json::object()},
          {"status", "Failure"}, {"message", message}, {"reason", reason},
          {"code", code}};
}

void reply(httplib::Response& res, int code, const json& body) {
  res.status = code;
  res.set_content(body.dump(), "application/json");
}

std::string peerCommonName(const httplib::Request& req) {
  if (req.ssl == nullptr) return "";
  X509* cert = SSL_get1_peer_certificate(req.ssl);
  if (cert == nullptr) return "";
  std::string cn;
  if (SSL_get_verify_result(req.ssl) == X509_V_OK) {
    char buf[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
    cn = buf;
  }
  X509_free(cert);
  return cn;
}

std::string base64(const std::string& in) {
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool authorized(const json& script, const httplib::Request& req) {
  if (!script.contains("auth")) return true;
  const json& auth = script["auth"];
  std::string header = req.get_header_value("Authorization");
  if (auth.contains("token") && header == "Bearer " + auth["token"].get<std::string>()) return true;
  if (auth.contains("basic") && header == "Basic " + base64(auth["basic"].get<std::string>()))
    return true;
  return auth.value("clientCert", false) && !peerCommonName(req).empty();
}

// Whether the script makes this resource fail; answers for it if so.
bool scriptedFailure(const json& script, const char* resource, httplib::Response& res) {
  auto fail = script.value("fail", json::object());
  if (!fail.contains(resource)) return false;
  const json& f = fail[resource];
  int code = f.value("code", 500);
  if (f.contains("body")) {
    res.status = code;
    res.set_content(f["body"].get<std::string>(), f.value("contentType", "text/plain"));
  } else {
    reply(res, code,
          status(code, f.value("reason", "InternalError"), f.value("message", "scripted failure")));
  }
  return true;
}

// The label pairs of a simple "a=b,c=d" selector.
json labelsOf(const std::string& selector) {
  json labels = json::object();
  size_t start = 0;
  while (start < selector.size()) {
    size_t comma = selector.find(',', start);
    std::string part =
        selector.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t eq = part.find('=');
    if (eq != std::string::npos) labels[part.substr(0, eq)] = part.substr(eq + 1);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return labels;
}

class Server {
 public:
  Server(Options options, Identity serverId, Identity& ca)
      : options_(std::move(options)),
        script_(options_.dir + "/script.json"),
        http_([&](SSL_CTX& ctx) {
          SSL_CTX_use_certificate(&ctx, serverId.cert.get());
          SSL_CTX_use_PrivateKey(&ctx, serverId.key.get());
          X509_STORE* store = SSL_CTX_get_cert_store(&ctx);
          X509_STORE_add_cert(store, ca.cert.get());
          // A client certificate is asked for but optional: tokens work too.
          SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
          // Without it OpenSSL refuses to resume a session of a verifying server.
          static const unsigned char kSessionContext[] = "vorlane-kube-standin";
          SSL_CTX_set_session_id_context(&ctx, kSessionContext, sizeof kSessionContext - 1);
          return true;
        }) {
    http_.set_keep_alive_max_count(100000);
    http_.set_keep_alive_timeout(90);
    http_.set_tcp_nodelay(true);
    http_.set_read_timeout(90);
    http_.Get("/api/v1/namespaces", [this](const httplib::Request& req, httplib::Response& res) {
      json script = script_.Current();
      if (!authorized(script, req)) {
        record(req, 401);
        return reply(res, 401, status(401, "Unauthorized", "Unauthorized"));
      }
      if (scriptedFailure(script, "namespaces", res)) return record(req, res.status);
      // Recorded before the reply, so a client never sees an answer the log lacks.
      record(req, 200);
      reply(res, 200, script_.ListNamespaces());
    });
    http_.Get(R"(/api/v1/namespaces/([^/]+)/pods)",
              [this](const httplib::Request& req, httplib::Response& res) { pods(req, res); });
    http_.Get("/version", [this](const httplib::Request& req, httplib::Response& res) {
      record(req, 200);
      reply(res, 200, {{"major", "1"}, {"minor", "30"}, {"gitVersion", "v1.30.0"}});
    });
    http_.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (res.status != 404 || !res.body.empty()) return;
      record(req, 404);
      res.set_content("404 page not found\n", "text/plain");
    });
  }

  int Bind(int port) {
    if (port == 0) return http_.bind_to_any_port("127.0.0.1");
    return http_.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  bool Run() { return http_.listen_after_bind(); }
  void Stop() { http_.stop(); }

 private:
  void pods(const httplib::Request& req, httplib::Response& res) {
    json script = script_.Current();
    if (!authorized(script, req)) {
      record(req, 401);
      return reply(res, 401, status(401, "Unauthorized", "Unauthorized"));
    }
    if (scriptedFailure(script, "pods", res)) return record(req, res.status);
    std::string ns = req.matches[1];
    record(req, 200);
    if (!isWatch(req)) {
      return reply(res, 200,
                   {{"kind", "PodList"},
                    {"apiVersion", "v1"},
                    {"metadata", {{"resourceVersion", script_.NextResourceVersion()}}},
                    {"items", json::array()}});
    }
    long timeout = 1800;
    if (req.has_param("timeoutSeconds"))
      timeout = std::atol(req.get_param_value("timeoutSeconds").c_str());
    json plan = script_.NextWatch();
    json labels = labelsOf(req.get_param_value("labelSelector"));
    std::string podName =
        (labels.contains("app") ? labels["app"].get<std::string>() : "pod") + "-0";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    res.set_chunked_content_provider("application/json", [this, plan, labels, podName, ns,
                                                          deadline](size_t,
                                                                    httplib::DataSink& sink) {
      for (const auto& step :
           plan.is_object() ? plan.value("steps", json::array()) : json::array()) {
        if (!sink.is_writable()) return false;
        std::string line;
        if (step.contains("sleepMs")) {
          std::this_thread::sleep_for(std::chrono::milliseconds(step["sleepMs"].get<long>()));
          continue;
        } else if (step.contains("raw")) {
          line = step["raw"].get<std::string>();
        } else if (step.contains("event")) {
          line = step["event"].dump() + "\n";
        } else {
          json pod = {
              {"kind", "Pod"},
              {"apiVersion", "v1"},
              {"metadata",
               {{"name", step.value("name", podName)},
                {"namespace", ns},
                {"resourceVersion", step.value("resourceVersion", script_.NextResourceVersion())},
                {"labels", labels}}},
              {"spec", {{"containers", json::array()}}},
              {"status", {{"phase", step.value("phase", "Pending")}}}};
          line = json{{"type", step.value("type", "ADDED")}, {"object", pod}}.dump() + "\n";
        }
        if (!sink.write(line.data(), line.size())) return false;
      }
      bool hold = !plan.is_object() || plan.value("then", "hold") == "hold";
      while (hold && std::chrono::steady_clock::now() < deadline && sink.is_writable() &&
             !stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      sink.done();
      return true;
    });
  }

  static bool isWatch(const httplib::Request& req) {
    if (req.path.find("/pods") == std::string::npos || !req.has_param("watch")) return false;
    std::string lower;
    for (char c : req.get_param_value("watch"))
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower != "0" && lower != "false";
  }

  void record(const httplib::Request& req, int code) {
    json entry = {{"method", req.method},
                  {"path", req.path},
                  {"query", req.target.find('?') == std::string::npos
                                ? ""
                                : req.target.substr(req.target.find('?') + 1)},
                  {"authorization", req.get_header_value("Authorization")},
                  {"clientCert", peerCommonName(req)},
                  {"accept", req.get_header_value("Accept")},
                  {"userAgent", req.get_header_value("User-Agent")},
                  {"impersonateUser", req.get_header_value("Impersonate-User")},
                  {"remotePort", req.remote_port},
                  {"status", code}};
    std::lock_guard lock(logMutex_);
    std::ofstream out(options_.dir + "/requests.jsonl", std::ios::app);
    out << entry.dump() << "\n";
  }

 public:
  std::atomic<bool> stopping_{false};

 private:
  Options options_;
  Script script_;
  httplib::SSLServer http_;
  std::mutex logMutex_;
};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--dir") {
      options.dir = value();
    } else if (arg == "--port") {
      options.port = std::atoi(value().c_str());
    } else if (arg == "--server-name") {
      options.serverName = value();
    } else {
      std::cerr << kUsage;
      return arg == "--help" ? 0 : 2;
    }
  }
  if (options.dir.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  Identity ca = MakeIdentity("vorlane-kube-standin-ca", "", Use::CA, {}, nullptr);
  Identity other = MakeIdentity("unrelated-ca", "", Use::CA, {}, nullptr);
  std::vector<std::string> sans = {"IP:127.0.0.1", "DNS:localhost"};
  if (!options.serverName.empty()) sans = {"DNS:" + options.serverName};
  Identity serverId = MakeIdentity("kube-apiserver", "", Use::Server, sans, &ca);
  Identity client = MakeIdentity("vorlane-test", "system:masters", Use::Client, {}, &ca);
  const std::string& d = options.dir;
  if (!writeFile(d + "/ca.crt", CertPem(ca)) || !writeFile(d + "/other-ca.crt", CertPem(other)) ||
      !writeFile(d + "/client.crt", CertPem(client)) ||
      !writeFile(d + "/client.key", KeyPem(client))) {
    std::cerr << "vorlane-kube-standin: cannot write to " << d << "\n";
    return 1;
  }

  static Server* server = new Server(options, std::move(serverId), ca);
  int port = server->Bind(options.port);
  if (port <= 0) {
    std::cerr << "vorlane-kube-standin: cannot listen\n";
    return 1;
  }
  std::cout << "listening on https://127.0.0.1:" << port << std::endl;
  signal(SIGTERM, [](int) {
    server->stopping_ = true;
    std::_Exit(0);
  });
  signal(SIGINT, [](int) { std::_Exit(0); });
  return server->Run() ? 0 : 1;
}
