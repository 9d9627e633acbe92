// The client finds and reaches the engine as the docker program does on the
// same environment and files: each row holds for the client and, where the
// docker program is installed, for `docker ps`, against a scripted engine on
// loopback (and a recording proxy).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/core/strings.h"
#include "lib/docker/client.h"
#include "lib/docker/endpoint.h"
#include "tests/support/process.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/scripted_server.h"

namespace vorlane::docker {
namespace {

using testing::TempDir;
using testing::WriteFileText;

struct Row {
  const char* name;
  std::map<std::string, std::string> env;    // "PORT", "DIR" and "PROXY" are replaced
  std::map<std::string, std::string> files;  // under DIR
  // Expected: the container list's path on the engine; or "" = both fail
  // and nothing reaches the engine; or the request line's URL the proxy sees.
  std::string listPath;
  std::string proxied;
};

std::optional<std::string> dockerProgram() {
  const char* path = std::getenv("PATH");
  for (const auto& dir : SplitString(path ? path : "", ':')) {
    std::string exe = dir + "/docker";
    if (::access(exe.c_str(), X_OK) == 0) return exe;
  }
  return std::nullopt;
}

class DockerParity : public ::testing::Test {
 protected:
  std::map<std::string, std::string> prepare(const Row& row, const TempDir& dir) {
    std::filesystem::create_directories(dir.file(".docker"));
    for (const auto& [name, text] : row.files) {
      std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
      WriteFileText(dir.file(name), text);
    }
    std::map<std::string, std::string> env = {{"HOME", dir.path()},
                                              {"DOCKER_CONFIG", dir.file(".docker")}};
    for (auto [k, v] : row.env) {
      for (auto [from, to] :
           std::map<std::string, std::string>{{"PORT", std::to_string(engine_.port())},
                                              {"DIR", dir.path()},
                                              {"PROXY", proxy_.url()}})
        for (auto at = v.find(from); at != std::string::npos; at = v.find(from))
          v.replace(at, from.size(), to);
      env[k] = v;
    }
    return env;
  }

  struct Outcome {
    bool ok = false;
    std::string message;
    std::vector<std::string> seen, proxied;
  };

  void begin() {
    before_ = engine_.Seen().size();
    proxy_.Clear();
  }
  Outcome end(bool ok, std::string message) {
    Outcome o{ok, std::move(message), {}, proxy_.Seen()};
    auto seen = engine_.Seen();
    o.seen.assign(seen.begin() + static_cast<long>(before_), seen.end());
    return o;
  }

  Outcome client(const Row& row) {
    TempDir dir;
    auto env = prepare(row, dir);
    begin();
    Getenv getenv = [&](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end() || it->second.empty()) return std::nullopt;
      return it->second;
    };
    ReadFile readFile = [](const std::string& path) -> Result<std::string> {
      std::ifstream in(path, std::ios::binary);
      if (!in) return Fail("open " + path + ": " + std::strerror(errno), errno);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    };
    auto endpoint = ResolveEndpoint(getenv, readFile);
    if (!endpoint) return end(false, endpoint.error().message);
    endpoint->settings.connectTimeout = 3;
    endpoint->settings.readTimeout = 5;
    auto c = Client::Connect(*endpoint);
    if (!c) return end(false, c.error().message);
    auto listed = (*c)->ListContainers({});
    return end(static_cast<bool>(listed), listed ? "" : listed.error().message);
  }

  Outcome program(const std::string& exe, const Row& row) {
    TempDir dir;
    auto env = prepare(row, dir);
    begin();
    testing::ProcOptions options;
    options.env = env;
    options.unsetEnv = {"DOCKER_HOST",      "DOCKER_CONTEXT",     "DOCKER_TLS_VERIFY", "DOCKER_TLS",
                        "DOCKER_CERT_PATH", "DOCKER_API_VERSION", "HTTP_PROXY",        "http_proxy",
                        "HTTPS_PROXY",      "https_proxy",        "NO_PROXY",          "no_proxy"};
    for (const auto& [k, v] : env) std::erase(options.unsetEnv, k);
    options.timeout = std::chrono::seconds(30);
    auto r = testing::RunProcess(exe, {"ps"}, options);
    return end(r.exitCode == 0, r.err);
  }

  void check(const Row& row, const Outcome& o, const std::string& who) {
    std::string label = std::string(row.name) + " (" + who + "): " + o.message;
    if (!row.proxied.empty()) {
      EXPECT_FALSE(o.ok) << label;
      ASSERT_FALSE(o.proxied.empty()) << label;
      // "GET http://host:port/_ping HTTP/1.1": the URL, whatever the method.
      std::string first = o.proxied.front();
      EXPECT_EQ(first.substr(first.find(' ') + 1), row.proxied) << label;
      return;
    }
    EXPECT_TRUE(o.proxied.empty()) << label;
    if (row.listPath.empty()) {
      EXPECT_FALSE(o.ok) << label;
      EXPECT_TRUE(o.seen.empty()) << label << ::testing::PrintToString(o.seen);
      return;
    }
    EXPECT_TRUE(o.ok) << label;
    bool listed = false;
    for (const auto& line : o.seen)
      listed = listed || line.substr(line.find(' ') + 1).starts_with(row.listPath + "?") ||
               line.substr(line.find(' ') + 1) == row.listPath;
    EXPECT_TRUE(listed) << label << ::testing::PrintToString(o.seen);
  }

  testing::ScriptedServer engine_;
  testing::RecordingProxy proxy_;
  size_t before_ = 0;
};

TEST_F(DockerParity, TheEngineIsFoundAndReachedAsTheDockerProgramDoes) {
  for (const char* prefix : {"", "/engine"}) {
    engine_.Reply(std::string(prefix) + "/_ping", 200, "OK", {{"Api-Version", "1.41"}});
    for (const char* v : {"/v1.41", "/v1.40"})
      engine_.Reply(std::string(prefix) + v + "/containers/json", 200, "[]");
  }
  const std::string meta = ".docker/contexts/meta/" + Sha256Hex("prod").value_or("") + "/meta.json";
  const std::vector<Row> rows = {
      {.name = "host:port without a scheme is tcp",
       .env = {{"DOCKER_HOST", "127.0.0.1:PORT"}},
       .listPath = "/v1.41/containers/json"},
      {.name = "a path prefix is kept",
       .env = {{"DOCKER_HOST", "tcp://127.0.0.1:PORT/engine"}},
       .listPath = "/engine/v1.41/containers/json"},
      {.name = "a user name and password are not sent",
       .env = {{"DOCKER_HOST", "tcp://u:PASS@127.0.0.1:PORT"}},
       .listPath = "/v1.41/containers/json"},
      {.name = "DOCKER_API_VERSION with a v",
       .env = {{"DOCKER_HOST", "tcp://127.0.0.1:PORT"}, {"DOCKER_API_VERSION", "v1.40"}},
       .listPath = "/v1.40/containers/json"},
      {.name = "DOCKER_CERT_PATH alone speaks plain HTTP",
       .env = {{"DOCKER_HOST", "tcp://127.0.0.1:PORT"}, {"DOCKER_CERT_PATH", "DIR/certs"}},
       .files = {{"certs/ca.pem", "not a certificate"}},
       .listPath = "/v1.41/containers/json"},
      {.name = "a malformed config.json is a warning",
       .env = {{"DOCKER_HOST", "tcp://127.0.0.1:PORT"}},
       .files = {{".docker/config.json", "{"}},
       .listPath = "/v1.41/containers/json"},
      {.name = "DOCKER_TLS_VERIFY without ca.pem fails",
       .env = {{"DOCKER_HOST", "tcp://127.0.0.1:PORT"}, {"DOCKER_TLS_VERIFY", "1"}}},
      {.name = "a context without a docker endpoint fails",
       .env = {{"DOCKER_CONTEXT", "prod"}},
       .files = {{meta, R"({"Name":"prod","Metadata":{},"Endpoints":{}})"}}},
      {.name = "a tcp engine goes through HTTP_PROXY",
       .env = {{"DOCKER_HOST", "tcp://engine.example.test:2375"}, {"HTTP_PROXY", "PROXY"}},
       .proxied = "http://engine.example.test:2375/_ping HTTP/1.1"},
      {.name = "a loopback engine never does",
       .env = {{"DOCKER_HOST", "tcp://127.0.0.1:PORT"}, {"HTTP_PROXY", "PROXY"}},
       .listPath = "/v1.41/containers/json"},
  };
  auto exe = dockerProgram();
  for (const Row& row : rows) {
    check(row, client(row), "client");
    if (exe) check(row, program(*exe, row), "docker");
  }
  if (!exe) GTEST_SKIP() << "no docker program on PATH: the client only";
}

}  // namespace
}  // namespace vorlane::docker
