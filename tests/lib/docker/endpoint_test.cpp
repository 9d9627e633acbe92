#include "lib/docker/endpoint.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

namespace vorlane::docker {
namespace {

const std::string kProdId = Sha256Hex("prod").value_or("");

struct Case {
  const char* label;
  std::map<std::string, std::string> env;
  std::map<std::string, std::string> files;
  // Expected: an error containing `error`, or these fields.
  std::string error;
  std::string host, baseUrl, socket, apiVersion, ca, cert;
  bool skipVerify = false;
  std::string warning;  // a warning that holds this text
  std::string httpsProxy;
};

TEST(DockerEndpoint, FoundAsTheDockerProgramFindsIt) {
  const std::map<std::string, std::string> pki = {
      {"/certs/ca.pem", "CA"}, {"/certs/cert.pem", "CERT"}, {"/certs/key.pem", "KEY"}};
  const std::string meta = "/h/.docker/contexts/meta/" + kProdId + "/meta.json";
  const std::string tls = "/h/.docker/contexts/tls/" + kProdId + "/docker/";
  const std::vector<Case> cases = {
      {.label = "nothing set",
       .env = {{"HOME", "/h"}},
       .host = "unix:///var/run/docker.sock",
       .baseUrl = "http://docker",
       .socket = "/var/run/docker.sock"},
      {.label = "DOCKER_HOST unix",
       .env = {{"DOCKER_HOST", "unix:///run/user/1000/docker.sock"}},
       .host = "unix:///run/user/1000/docker.sock",
       .baseUrl = "http://docker",
       .socket = "/run/user/1000/docker.sock"},
      {.label = "DOCKER_HOST tcp, default plain port",
       .env = {{"DOCKER_HOST", "tcp://10.1.2.3"}},
       .host = "tcp://10.1.2.3",
       .baseUrl = "http://10.1.2.3:2375"},
      {.label = "DOCKER_HOST tcp IPv6",
       .env = {{"DOCKER_HOST", "tcp://[::1]:2375"}},
       .host = "tcp://[::1]:2375",
       .baseUrl = "http://[::1]:2375"},
      {.label = "DOCKER_HOST IPv6 without port",
       .env = {{"DOCKER_HOST", "tcp://[fd00::1]"}},
       .host = "tcp://[fd00::1]",
       .baseUrl = "http://[fd00::1]:2375"},
      // docker's default port for a tcp host is 2375, TLS or not.
      {.label = "TLS from DOCKER_CERT_PATH, default port",
       .env = {{"DOCKER_HOST", "tcp://engine.example"},
               {"DOCKER_TLS_VERIFY", "1"},
               {"DOCKER_CERT_PATH", "/certs"}},
       .files = pki,
       .host = "tcp://engine.example",
       .baseUrl = "https://engine.example:2375",
       .ca = "CA",
       .cert = "CERT"},
      {.label = "DOCKER_CERT_PATH alone speaks plain HTTP",
       .env = {{"DOCKER_HOST", "tcp://e:9999"}, {"DOCKER_CERT_PATH", "/certs"}},
       .files = pki,
       .baseUrl = "http://e:9999"},
      {.label = "DOCKER_TLS is TLS without checking the engine",
       .env = {{"DOCKER_HOST", "tcp://e:9999"},
               {"DOCKER_TLS", "1"},
               {"DOCKER_CERT_PATH", "/certs"}},
       .files = pki,
       .baseUrl = "https://e:9999",
       .ca = "CA",
       .cert = "CERT",
       .skipVerify = true},
      {.label = "DOCKER_TLS_VERIFY without ca.pem fails",
       .env = {{"HOME", "/h"}, {"DOCKER_HOST", "tcp://e:1"}, {"DOCKER_TLS_VERIFY", "1"}},
       .error = "unable to resolve docker endpoint: open /h/.docker/ca.pem: no such file or "
                "directory"},
      {.label = "DOCKER_TLS without ca.pem fails too",
       .env = {{"DOCKER_HOST", "tcp://e:1"}, {"DOCKER_TLS", "1"}, {"DOCKER_CERT_PATH", "/none"}},
       .error = "open /none/ca.pem: no such file or directory"},
      {.label = "TLS without DOCKER_HOST is localhost's TLS port",
       .env = {{"DOCKER_TLS_VERIFY", "1"}, {"DOCKER_CERT_PATH", "/certs"}},
       .files = pki,
       .host = "tcp://localhost:2376",
       .baseUrl = "https://localhost:2376",
       .ca = "CA",
       .cert = "CERT"},
      {.label = "host:port without a scheme is tcp",
       .env = {{"DOCKER_HOST", "10.1.2.3:2375"}},
       .host = "10.1.2.3:2375",
       .baseUrl = "http://10.1.2.3:2375"},
      {.label = "a tcp path prefix is kept",
       .env = {{"DOCKER_HOST", "tcp://h:2375/engine/a"}},
       .baseUrl = "http://h:2375/engine/a"},
      {.label = "tcp:// alone is localhost",
       .env = {{"DOCKER_HOST", "tcp://"}},
       .baseUrl = "http://localhost:2375"},
      {.label = "user name and password are neither shown nor sent",
       .env = {{"DOCKER_HOST", "tcp://u:PASS@10.1.2.3:2375"}},
       .host = "tcp://10.1.2.3:2375",
       .baseUrl = "http://10.1.2.3:2375"},
      {.label = "a tcp engine goes through the proxy variables",
       .env = {{"DOCKER_HOST", "tcp://engine.example:2376"},
               {"https_proxy", "http://p:3128"},
               {"DOCKER_TLS", "1"},
               {"DOCKER_CERT_PATH", "/certs"}},
       .files = pki,
       .baseUrl = "https://engine.example:2376",
       .ca = "CA",
       .cert = "CERT",
       .skipVerify = true,
       .httpsProxy = "http://p:3128"},
      {.label = "DOCKER_TLS_VERIFY reads the configuration directory",
       .env = {{"HOME", "/h"}, {"DOCKER_HOST", "tcp://e:1"}, {"DOCKER_TLS_VERIFY", "1"}},
       .files = {{"/h/.docker/ca.pem", "HOMECA"}},
       .baseUrl = "https://e:1",
       .ca = "HOMECA"},
      {.label = "half a client key pair",
       .env = {{"DOCKER_HOST", "tcp://e:1"},
               {"DOCKER_TLS_VERIFY", "1"},
               {"DOCKER_CERT_PATH", "/certs"}},
       .files = {{"/certs/ca.pem", "CA"}, {"/certs/cert.pem", "C"}},
       .error = "has cert.pem but no key.pem"},
      {.label = "DOCKER_HOST wins over DOCKER_CONTEXT",
       .env = {{"DOCKER_HOST", "unix:///a.sock"}, {"DOCKER_CONTEXT", "prod"}},
       .socket = "/a.sock"},
      {.label = "DOCKER_CONTEXT",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .files = {{meta, R"({"Name":"prod","Endpoints":{"docker":{"Host":"unix:///prod.sock"}}})"}},
       .host = "unix:///prod.sock",
       .socket = "/prod.sock"},
      {.label = "currentContext of DOCKER_CONFIG",
       .env = {{"HOME", "/h"}, {"DOCKER_CONFIG", "/cfg"}},
       .files = {{"/cfg/config.json", R"({"auths":{},"currentContext":"prod"})"},
                 {"/cfg/contexts/meta/" + kProdId + "/meta.json",
                  R"({"Endpoints":{"docker":{"Host":"tcp://prod:2376","SkipTLSVerify":false}}})"},
                 {"/cfg/contexts/tls/" + kProdId + "/docker/ca.pem", "CTXCA"}},
       .host = "tcp://prod:2376",
       .baseUrl = "https://prod:2376",
       .ca = "CTXCA"},
      {.label = "context without TLS files is plain",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .files = {{meta, R"({"Endpoints":{"docker":{"Host":"tcp://prod:2375"}}})"}},
       .baseUrl = "http://prod:2375"},
      {.label = "context that skips verification",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .files = {{meta,
                  R"({"Endpoints":{"docker":{"Host":"tcp://prod:2376","SkipTLSVerify":true}}})"},
                 {tls + "cert.pem", "C"},
                 {tls + "key.pem", "K"}},
       .baseUrl = "https://prod:2376",
       .cert = "C",
       .skipVerify = true},
      {.label = "context named default",
       .env = {{"HOME", "/h"}},
       .files = {{"/h/.docker/config.json", R"({"currentContext":"default"})"}},
       .socket = "/var/run/docker.sock"},
      {.label = "a context without a docker endpoint fails as docker does",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .files = {{meta, R"({"Name":"prod","Metadata":{},"Endpoints":{}})"}},
       .error = "Docker context \"prod\": unable to resolve docker endpoint: cannot find docker "
                "endpoint in context"},
      {.label = "odd meta.json shapes have no docker endpoint",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .files = {{meta, R"({"Endpoints":"x"})"}},
       .error = "cannot find docker endpoint in context"},
      {.label = "odd field types mean the defaults",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .files = {{meta, R"({"Endpoints":{"docker":{"Host":5,"SkipTLSVerify":"yes"}}})"}},
       .socket = "/var/run/docker.sock"},
      {.label = "a tcp context whose SkipTLSVerify is not a boolean",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .files = {{meta, R"({"Endpoints":{"docker":{"Host":"tcp://p:1","SkipTLSVerify":"yes"}}})"}},
       .baseUrl = "http://p:1"},
      {.label = "currentContext not a text",
       .env = {{"HOME", "/h"}},
       .files = {{"/h/.docker/config.json", R"({"currentContext":3})"}},
       .socket = "/var/run/docker.sock"},
      {.label = "config.json not an object: a warning",
       .env = {{"HOME", "/h"}},
       .files = {{"/h/.docker/config.json", "[]"}},
       .socket = "/var/run/docker.sock",
       .warning = "Error parsing config file (/h/.docker/config.json): not a JSON object"},
      {.label = "unknown context",
       .env = {{"HOME", "/h"}, {"DOCKER_CONTEXT", "prod"}},
       .error = "Docker context \"prod\" does not exist"},
      {.label = "broken config.json: a warning, and the default socket",
       .env = {{"HOME", "/h"}},
       .files = {{"/h/.docker/config.json", "{"}},
       .socket = "/var/run/docker.sock",
       .warning = "Error parsing config file (/h/.docker/config.json): "},
      {.label = "broken config.json beside DOCKER_HOST: still a warning",
       .env = {{"HOME", "/h"}, {"DOCKER_HOST", "unix:///a.sock"}},
       .files = {{"/h/.docker/config.json", "{"}},
       .socket = "/a.sock",
       .warning = "Error parsing config file"},
      {.label = "DOCKER_API_VERSION",
       .env = {{"DOCKER_HOST", "unix:///a.sock"}, {"DOCKER_API_VERSION", "1.40"}},
       .apiVersion = "1.40"},
      {.label = "DOCKER_API_VERSION with a v",
       .env = {{"DOCKER_HOST", "unix:///a.sock"}, {"DOCKER_API_VERSION", "v1.41"}},
       .apiVersion = "1.41"},
      {.label = "bad DOCKER_API_VERSION",
       .env = {{"DOCKER_API_VERSION", "v1"}},
       .error = "DOCKER_API_VERSION \"v1\""},
      {.label = "ssh hosts are not supported",
       .env = {{"DOCKER_HOST", "ssh://me@box"}},
       .error = "Docker host \"ssh://box\" is not supported"},
      {.label = "unix:// alone is the default socket",
       .env = {{"DOCKER_HOST", "unix://"}},
       .socket = "/var/run/docker.sock"},
  };
  for (const Case& c : cases) {
    const auto& all = c.files;
    Getenv getenv = [&](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
    ReadFile readFile = [&](const std::string& path) -> Result<std::string> {
      auto it = all.find(path);
      if (it == all.end()) return Fail("open " + path + ": No such file or directory", ENOENT);
      return it->second;
    };
    auto e = ResolveEndpoint(getenv, readFile);
    if (!c.error.empty()) {
      ASSERT_FALSE(e) << c.label;
      EXPECT_NE(e.error().message.find(c.error), std::string::npos)
          << c.label << ": " << e.error().message;
      continue;
    }
    ASSERT_TRUE(e) << c.label << ": " << e.error().message;
    if (!c.host.empty()) {
      EXPECT_EQ(e->host, c.host) << c.label;
    }
    if (!c.baseUrl.empty()) {
      EXPECT_EQ(e->baseUrl, c.baseUrl) << c.label;
    }
    if (!c.socket.empty()) {
      EXPECT_EQ(e->settings.unixSocket, c.socket) << c.label;
    }
    EXPECT_EQ(e->apiVersion, c.apiVersion) << c.label;
    EXPECT_EQ(e->settings.ca.data, c.ca) << c.label;
    EXPECT_EQ(e->settings.clientCert.data, c.cert) << c.label;
    EXPECT_EQ(e->settings.insecureSkipVerify, c.skipVerify) << c.label;
    std::string warnings;
    for (const auto& w : e->warnings) warnings += w + "\n";
    if (c.warning.empty()) {
      EXPECT_EQ(warnings, "") << c.label;
    } else {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.label << ": " << warnings;
    }
    // A socket is never proxied; a tcp engine by Go's rules, as docker does.
    if (!e->settings.unixSocket.empty()) {
      EXPECT_EQ(e->settings.proxy, std::optional<std::string>("")) << c.label;
    } else {
      EXPECT_FALSE(e->settings.proxy) << c.label;
      EXPECT_TRUE(e->settings.proxyRules.exactGo) << c.label;
      EXPECT_EQ(e->settings.proxyRules.httpsProxy, c.httpsProxy) << c.label;
    }
  }
}

TEST(DockerEndpoint, ContextDirectoriesAreNamedByTheNameDigest) {
  EXPECT_EQ(Sha256Hex("").value_or("?"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc").value_or("?"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vorlane::docker
