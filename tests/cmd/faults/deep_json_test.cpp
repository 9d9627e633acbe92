// Every reader of outside JSON refuses a document nested far past the limit
// with an error value instead of exhausting the stack.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "cmd/utils/credentials.h"
#include "cmd/utils/helm/helm.h"
#include "cmd/utils/transport/cache.h"
#include "lib/docker/client.h"
#include "lib/kube/client.h"
#include "tests/support/fake_runner.h"
#include "tests/support/kube_standin.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"

namespace vorlane {
namespace {

using nlohmann::json;

// Feeds one document of 100,000 nested arrays to several JSON readers and checks the Status each
// comes back with. DeepServer serves the text over HTTP to the docker and kubernetes clients,
// files in the temporary directory carry it to the docker context and cache readers, and the fake
// runner returns it as helm's output. A table pairs each reader, wrapped in a lambda, with the
// error text it must give; the fixture owns the server, directory and environment that the lambdas
// rely on. The string is built on first use and then shared.
const std::string& deepDocument() {
  static const std::string text = std::string(100000, '[') + std::string(100000, ']');
  return text;
}

// Answers every request but Docker's ping with the deep document.
class DeepServer {
 public:
  DeepServer() {
    // Must be registered before the catch-all: httplib tries routes in the order they were added,
    // so ".*" placed first would swallow the ping.
    server_.Get("/_ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("OK", "text/plain");
    });
    server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(deepDocument(), "application/json");
    });
    // Binding comes before the thread starts, so port_ holds the real port by the time address()
    // can be called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The loop below holds the constructor until the server runs, so a case can connect at once
    // and the destructor has a running server to stop.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~DeepServer() {
    // stop() makes listen_after_bind() return; without it join() would wait forever, and without
    // join() destroying the thread object would terminate the program.
    server_.stop();
    thread_.join();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Hands back a fixed reply, so a cache that cannot read its file asks it.
class FixedTransport final : public transport::transport {
 public:
  Status GetLogs(const std::string&) override { return Ok(); }
  Status MakeHTTPRequest(const std::string&, const std::string&,
                         const ::vorlane::transport::Params&, json* target) override {
    // A caller may pass no target. The marker object lets the cache case recognise this reply.
    if (target) *target = json{{"from", "server"}};
    return Ok();
  }
  Status MakeHTTPRequestEach(const std::string&, const std::string&,
                             const ::vorlane::transport::Params&,
                             const ::vorlane::transport::ItemSink&) override {
    return Ok();
  }
};

class DeepJson : public ::testing::Test {
 protected:
  // dir_ is declared before home_, so its path exists when HOME is set from it, and the directory
  // is destroyed last.
  DeepJson() : home_("HOME", dir_.path()), helm_("VORLANE_HELM", "true") {}
  std::string helmProgram() const { return *process::FindProgram("true"); }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  testing::ScopedEnv helm_;
  testing::ScopedRunner runner_;
  DeepServer server_;
};

TEST_F(DeepJson, EveryReaderRefusesNestingPastTheLimit) {
  ASSERT_TRUE(
      utils::GenerateAccountsFile({{{"t", "u", "k", "http://" + server_.address(), ""}}, "t"}));
  const std::string tooDeep = "nesting deeper than";
  struct Case {
    const char* name;
    std::function<Status()> read;
    std::string want;  // empty: the reader goes on without the document
  };
  const Case cases[] = {
      {"docker engine reply",
       [&]() -> Status {
         VORLANE_TRY_ASSIGN(auto endpoint,
                            docker::EndpointForHost("tcp://" + server_.address(), {}));
         VORLANE_TRY_ASSIGN(auto client, docker::Client::Connect(endpoint));
         VORLANE_TRY(client->ListContainers({}));
         return Ok();
       },
       tooDeep},
      {"docker context file",
       [&]() -> Status {
         std::filesystem::create_directories(dir_.file("docker"));
         testing::WriteFileText(dir_.file("docker/config.json"), deepDocument());
         // Environment and file access go in as callbacks, so this lookup finds DOCKER_CONFIG set
         // and no other variable.
         auto endpoint = docker::ResolveEndpoint(
             [&](const std::string& name) -> std::optional<std::string> {
               if (name == "DOCKER_CONFIG") return dir_.file("docker");
               return std::nullopt;
             },
             [](const std::string& path) -> Result<std::string> {
               std::string text = testing::ReadFileText(path);
               // The helper returns a plain string, so an empty text is what stands for a missing
               // file here.
               if (text.empty()) return Fail("absent", ENOENT);
               return text;
             });
         if (!endpoint) return Fail(endpoint.error());
         // A config.json docker cannot parse is a warning, as for docker.
         if (!endpoint->warnings.empty()) return Fail(endpoint->warnings.front());
         return Ok();
       },
       tooDeep},
      {"kubernetes namespace list",
       [&]() -> Status {
         testing::WriteFileText(
             dir_.file("kubeconfig"),
             testing::KubeconfigText("http://" + server_.address(), "", "{token: t}"));
         VORLANE_TRY_ASSIGN(
             auto config,
             kube::LoadClientConfig([&](const std::string& name) -> std::optional<std::string> {
               if (name == "KUBECONFIG") return dir_.file("kubeconfig");
               return std::nullopt;
             }));
         kube::ClientOptions options;
         options.env = [](const std::string&) { return std::nullopt; };
         kube::Client client(std::move(config), std::move(options));
         VORLANE_TRY(client.ListNamespaces());
         return Ok();
       },
       tooDeep},
      {"helm output",
       [&]() -> Status {
         // Must be queued before HelmGet runs, and must match its command line, where "--" keeps
         // the release name from being read as a flag.
         runner_->Expect({helmProgram(), "get", "values", "--output", "json", "--", "r"},
                         {0, 0, deepDocument(), ""});
         VORLANE_TRY(utils::HelmGet("r"));
         return Ok();
       },
       tooDeep},
      {"completion cache file",
       [&]() -> Status {
         testing::WriteFileText(dir_.file("cache.json"), deepDocument());
         auto cache = transport::NewCachingClient(std::make_unique<FixedTransport>(),
                                                  dir_.file("cache.json"), std::chrono::minutes(1));
         json reply;
         VORLANE_TRY(cache->MakeHTTPRequest("GET", "/v1/things", {}, &reply));
         // Ok alone would not show where the reply came from; comparing it with the marker proves
         // the cache fell back to the transport.
         if (reply != json{{"from", "server"}})
           return Fail("not the server's reply: " + reply.dump());
         return Ok();
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status got = c.read();
    if (c.want.empty()) {
      EXPECT_TRUE(got) << got.error().message;
    } else {
      // Fatal, unlike the checks around it, because the next line reads error(), which exists only
      // on a failed Status.
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().message.find(c.want), std::string::npos) << got.error().message;
    }
  }
}

}  // namespace
}  // namespace vorlane
