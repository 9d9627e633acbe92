// Per-client settings: trust, client certificates, the TLS server name, a Unix
// socket, the read time-out and the proxy switch, each against a real server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/http/http.h"
#include "test_server.h"

namespace vorlane::http {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as a string; a file that cannot be opened gives an empty one.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A CA, a server certificate it signed for 127.0.0.1 and the name
// "api.cluster.test", and a client certificate it signed; made with openssl.
class Pki {
 public:
  // Builds everything in a fresh temporary directory. A failure does not throw but leaves ok_
  // false, so callers must ask ok() before they use Path() or Data().
  Pki() {
    char pattern[] = "/tmp/http-pki-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    std::string d = dir_.string();
    // The temporary stream is closed at the end of this statement, so the extension file is
    // complete on disk before openssl reads it.
    std::ofstream(dir_ / "san.ext") << "subjectAltName=IP:127.0.0.1,DNS:api.cluster.test\n";
    // The CA comes first because both signing steps need ca.pem and ca.key. With set -e the shell
    // stops at the first failing command, so an exit status of 0 means that every step worked. The
    // script is later wrapped in double quotes, which is why the directory is quoted with single
    // ones.
    std::string script =
        "set -e; cd '" + d +
        "';"
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=test-ca -keyout ca.key -out "
        "ca.pem;"
        "openssl req -newkey rsa:2048 -nodes -subj /CN=server -keyout server.key -out server.csr;"
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1"
        " -extfile san.ext -out server.pem;"
        "openssl req -newkey rsa:2048 -nodes -subj /CN=client -keyout client.key -out client.csr;"
        "openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1"
        " -out client.pem";
    std::string command = "sh -c \"" + script + "\" >/dev/null 2>&1";
    ok_ = std::system(command.c_str()) == 0;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor. The path
  // is empty when mkdtemp failed, and then there is nothing to remove.
  ~Pki() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  bool ok() const { return ok_; }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::string Data(const char* name) const { return readFile(dir_ / name); }

 private:
  fs::path dir_;
  bool ok_ = false;
};

// An HTTPS server on 127.0.0.1 that answers "/hello" with the Host header it
// saw; with `requireClientCert` it accepts only clients the CA signed.
class TlsServer {
 public:
  // A CA path makes httplib demand a client certificate signed by that CA, while a null pointer
  // means none is asked for. Binding happens on the calling thread, so port() and Url() are valid
  // as soon as the constructor returns.
  TlsServer(const Pki& pki, bool requireClientCert)
      : server_(pki.Path("server.pem").c_str(), pki.Path("server.key").c_str(),
                requireClientCert ? pki.Path("ca.pem").c_str() : nullptr) {
    server_.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("host=" + req.get_header_value("Host"), "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // listen_after_bind blocks its thread until stop() is called, so stopping has to come before the
  // join.
  ~TlsServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/hello"; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(Settings, TrustClientCertificatesAndServerName) {
  Pki pki;
  if (!pki.ok()) GTEST_SKIP() << "the openssl program could not make certificates";
  TlsServer open(pki, false);
  TlsServer mutual(pki, true);
  auto hostOf = [](const TlsServer& s) { return "host=127.0.0.1:" + std::to_string(s.port()); };

  struct Case {
    const char* name;
    Settings settings;
    const TlsServer* server;
    bool ok;
  };
  // The settings build on each other by copying: certFiles is caFile plus a certificate and key,
  // and certData is the same thing held in memory. certNoCa takes only the client pair, so the
  // client can identify itself but has no reason to trust the server.
  Settings caFile, caData, certFiles, certData, certNoCa, insecure, serverName, wrongName;
  caFile.ca.file = pki.Path("ca.pem");
  caData.ca.data = pki.Data("ca.pem");
  certFiles = caFile;
  certFiles.clientCert.file = pki.Path("client.pem");
  certFiles.clientKey.file = pki.Path("client.key");
  certData = caData;
  certData.clientCert.data = pki.Data("client.pem");
  certData.clientKey.data = pki.Data("client.key");
  certNoCa.clientCert = certData.clientCert;
  certNoCa.clientKey = certData.clientKey;
  insecure.insecureSkipVerify = true;
  serverName = caData;
  serverName.tlsServerName = "api.cluster.test";
  wrongName = caData;
  wrongName.tlsServerName = "other.cluster.test";
  const Case cases[] = {
      {"system store only", Settings{}, &open, false},
      {"CA file", caFile, &open, true},
      {"CA data", caData, &open, true},
      {"CA but no client certificate", caData, &mutual, false},
      {"client certificate files", certFiles, &mutual, true},
      {"client certificate data", certData, &mutual, true},
      {"client certificate, untrusted server", certNoCa, &mutual, false},
      {"insecure", insecure, &open, true},
      {"TLS server name", serverName, &open, true},
      {"wrong TLS server name", wrongName, &open, false},
  };
  for (const auto& c : cases) {
    auto response = Client(c.settings).Send({"GET", c.server->Url(), {}, {}});
    if (!c.ok) {
      // Either an error or a response with a status other than 200 counts as the expected failure,
      // so the case does not depend on how the refusal shows itself.
      EXPECT_FALSE(response && response->status == 200) << c.name;
      continue;
    }
    ASSERT_TRUE(response) << c.name << ": " << response.error().message;
    EXPECT_EQ(response->status, 200) << c.name;
    // The Host header names the URL's host even when the certificate is
    // checked against another name.
    EXPECT_EQ(response->body, hostOf(*c.server)) << c.name;
  }
}

// Answers one request per connection on a Unix socket with `reply`.
class UnixServer {
 public:
  // Binds and listens before the thread starts, so a client may connect as soon as the constructor
  // returns. If bind or listen fails, fd_ goes back to -1, ok() reports false and no thread runs.
  explicit UnixServer(std::string reply) : reply_(std::move(reply)) {
    char pattern[] = "/tmp/http-unix-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    path_ = (dir_ / "engine.sock").string();
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte is left out of the copy, so the zero from addr{} still ends the path. A path that
    // is too long would be cut, not overflow the field.
    path_.copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        // A failing accept is the way out of this loop; the destructor causes it by shutting the
        // listening socket down.
        if (c < 0) return;
        std::string request;
        char buffer[4096];
        // Reading stops at the blank line that ends the head. A body is not waited for, so this
        // server suits requests without one.
        while (request.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = read(c, buffer, sizeof buffer);
          if (n <= 0) break;
          request.append(buffer, static_cast<size_t>(n));
        }
        // Stored before the reply is written, so the text is already in place when the client gets
        // its answer.
        lastRequest_ = request;
        (void)!write(c, reply_.data(), reply_.size());
        close(c);
      }
    });
  }
  ~UnixServer() {
    if (fd_ >= 0) {
      // On Linux the shutdown wakes a thread blocked in accept, which close alone would not do,
      // and the join below would then wait forever.
      shutdown(fd_, SHUT_RDWR);
      close(fd_);
    }
    if (thread_.joinable()) thread_.join();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  std::string lastRequest() const { return lastRequest_; }

 private:
  std::string reply_;
  fs::path dir_;
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
  std::string lastRequest_;
};

TEST(Settings, UnixSocketCarriesTheRequestAndNamesItInErrors) {
  UnixServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nApi-Version: 1.41\r\n\r\nOK");
  ASSERT_TRUE(server.ok());
  Settings settings;
  settings.unixSocket = server.path();
  // The connection goes to the socket file, so the host in the URL does not decide where the
  // request ends up; its path still forms the request line checked below.
  auto response = Client(settings).Send({"GET", "http://localhost/_ping", {}, {}});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "OK");
  // The server sent "Api-Version", so finding it in lower case shows that the lookup ignores case.
  EXPECT_EQ(FindHeader(response->headers, "api-version").value_or(""), "1.41");
  EXPECT_TRUE(server.lastRequest().starts_with("GET /_ping HTTP/1.1\r\n")) << server.lastRequest();

  settings.unixSocket = server.path() + ".missing";
  auto missing = Client(settings).Send({"GET", "http://localhost/_ping", {}, {}});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("unix://" + settings.unixSocket), std::string::npos)
      << missing.error().message;
}

TEST(Settings, ReadTimeoutEndsAStalledReplyUnlessTheRequestTurnsItOff) {
  testing::TestServer server;
  server.Http().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("a", 1);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      sink.write("b", 1);
      sink.done();
      return true;
    });
  });
  server.Start();
  Settings settings;
  settings.readTimeout = 0.3;
  Client client(settings);

  auto start = std::chrono::steady_clock::now();
  auto stalled = client.Send({"GET", server.Url("/slow"), {}, {}});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(stalled);
  EXPECT_NE(stalled.error().message.find("no data from 127.0.0.1:"), std::string::npos)
      << stalled.error().message;
  EXPECT_NE(stalled.error().message.find("for 0.3 s"), std::string::npos)
      << stalled.error().message;
  EXPECT_LT(took, std::chrono::milliseconds(1100));

  Request patient{"GET", server.Url("/slow"), {}, {}};
  patient.readTimeout = 0;
  auto waited = client.Send(patient);
  ASSERT_TRUE(waited) << waited.error().message;
  EXPECT_EQ(waited->body, "ab");
}

TEST(Settings, EmptyProxyGoesDirectWhateverTheEnvironmentSays) {
  testing::TestServer server;
  server.Start();
  std::string deadProxy = "http://127.0.0.1:" + std::to_string(testing::UnusedPort());
  const char* old = std::getenv("http_proxy");
  // The text is copied because the pointer from getenv may no longer be valid after setenv; later
  // code only tests that pointer for null.
  std::string saved = old != nullptr ? old : "";
  setenv("http_proxy", deadProxy.c_str(), 1);
  Settings direct;
  direct.proxy = "";
  auto response = Client(direct).Send({"GET", server.Url("/echo"), {}, {}});
  Settings viaProxy;
  // A proxy fixed by the caller is used even for a loopback address, which the rules would send
  // direct. The dead port therefore makes this request fail.
  viaProxy.proxy = deadProxy;
  auto proxied = Client(viaProxy).Send({"GET", server.Url("/echo"), {}, {}});
  if (old != nullptr)
    setenv("http_proxy", saved.c_str(), 1);
  else
    unsetenv("http_proxy");
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "echo");
  EXPECT_FALSE(proxied);
}

}  // namespace
}  // namespace vorlane::http
