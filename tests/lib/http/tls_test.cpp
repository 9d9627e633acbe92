#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "lib/http/http.h"

namespace vorlane::http {
namespace {

namespace fs = std::filesystem;

// A self-signed certificate for 127.0.0.1, made with the openssl program.
class SelfSignedCert {
 public:
  SelfSignedCert() {
    char pattern[] = "/tmp/http-tls-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        Key() + "' -out '" + Cert() + "' >/dev/null 2>&1";
    ok_ = std::system(command.c_str()) == 0;
  }
  ~SelfSignedCert() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  bool ok() const { return ok_; }
  std::string Cert() const { return (dir_ / "cert.pem").string(); }
  std::string Key() const { return (dir_ / "key.pem").string(); }

 private:
  fs::path dir_;
  bool ok_ = false;
};

// Sets (or, given nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Tls, VerifiesPeersAndTakesCaBundleFromTheEnvironment) {
  SelfSignedCert cert;
  if (!cert.ok()) GTEST_SKIP() << "the openssl program could not make a certificate";
  httplib::SSLServer server(cert.Cert().c_str(), cert.Key().c_str());
  ASSERT_TRUE(server.is_valid());
  server.set_tcp_nodelay(true);
  server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { server.listen_after_bind(); });
  struct Stop {
    httplib::SSLServer& server;
    std::thread& thread;
    ~Stop() {
      server.stop();
      thread.join();
    }
  } stop{server, thread};
  std::string hostPort = "127.0.0.1:" + std::to_string(port);
  std::string url = "https://" + hostPort + "/hello";

  // Which CA bundle each setting of the variables makes the client trust.
  struct Case {
    std::optional<std::string> curlCaBundle, sslCertFile;
    bool trusted;
  };
  const std::string other = cert.Key();  // not a CA bundle at all
  const Case cases[] = {
      {std::nullopt, std::nullopt, false}, {cert.Cert(), std::nullopt, true},
      {std::nullopt, cert.Cert(), true},   {cert.Cert(), other, true},
      {other, cert.Cert(), false},
  };
  ScopedEnv noCertDir("SSL_CERT_DIR", std::nullopt);
  for (const auto& c : cases) {
    ScopedEnv bundle("CURL_CA_BUNDLE", c.curlCaBundle);
    ScopedEnv file("SSL_CERT_FILE", c.sslCertFile);
    std::string label = "CURL_CA_BUNDLE=" + c.curlCaBundle.value_or("(unset)") +
                        " SSL_CERT_FILE=" + c.sslCertFile.value_or("(unset)");
    auto response = Client(StandardEnvironmentSettings()).Send({"GET", url, {}, {}});
    if (c.trusted) {
      ASSERT_TRUE(response) << label << ": " << response.error().message;
      EXPECT_EQ(response->body, "hello");
    } else {
      ASSERT_FALSE(response) << label;
      EXPECT_TRUE(
          response.error().message.starts_with("TLS/certificate error with " + hostPort + ": "))
          << response.error().message;
    }
  }
  {
    // The name in the URL must match the certificate too.
    ScopedEnv trust("CURL_CA_BUNDLE", cert.Cert());
    ScopedEnv noFile("SSL_CERT_FILE", std::nullopt);
    auto wrongName =
        Client(StandardEnvironmentSettings())
            .Send({"GET", "https://localhost:" + std::to_string(port) + "/hello", {}, {}});
    ASSERT_FALSE(wrongName);
    EXPECT_TRUE(wrongName.error().message.starts_with("TLS/certificate error"))
        << wrongName.error().message;
  }
}

}  // namespace
}  // namespace vorlane::http
