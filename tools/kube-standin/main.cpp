// vorlane-kube-standin: a local stand-in for the Kubernetes API over HTTPS,
// for tests. It makes its CA and certificates at start and writes them to
// --dir, keeps objects in memory as the API server does (see store.h),
// takes its fault scripting from <dir>/script.json (see script.h) and
// appends each request to <dir>/requests.jsonl.
#include <httplib.h>
#include <openssl/ssl.h>
#include <signal.h>

#include <fstream>
#include <iostream>

#include "tools/kube-standin/api.h"
#include "tools/kube-standin/certs.h"
#include "tools/kube-standin/controllers.h"
#include "tools/kube-standin/store.h"
#include "tools/kube-standin/watch.h"

using namespace vorlane::kubestandin;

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

// Watches and kept-alive connections each hold a worker.
constexpr size_t kWorkers = 64;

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

  static httplib::SSLServer* http = new httplib::SSLServer([&](SSL_CTX& ctx) {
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
  });
  http->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  http->set_keep_alive_max_count(100000);
  http->set_keep_alive_timeout(90);
  http->set_tcp_nodelay(true);
  http->set_read_timeout(90);
  int port = options.port == 0
                 ? http->bind_to_any_port("127.0.0.1")
                 : (http->bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (port <= 0) {
    std::cerr << "vorlane-kube-standin: cannot listen\n";
    return 1;
  }
  static Store* store = new Store();
  store->SetReactor(Controllers::React);
  static Api* api = new Api(*store, d);
  api->Install(*http, port);
  std::cout << "listening on https://127.0.0.1:" << port << std::endl;
  signal(SIGTERM, [](int) {
    gStopping = true;
    std::_Exit(0);
  });
  signal(SIGINT, [](int) { std::_Exit(0); });
  return http->listen_after_bind() ? 0 : 1;
}
