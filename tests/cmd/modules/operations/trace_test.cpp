// The request trace at debug level through the real binary: one line per
// request of the Vorlane, Kubernetes and chart clients, never a secret.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>
#include <thread>

#include "cmd/version.h"
#include "tests/cmd/modules/kube_fixture.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// The trace lines of a run's standard error.
std::vector<std::string> traced(const std::string& err) {
  // Keeps the trace lines in the order they were printed, which is the order of the requests. The
  // prefix ends in two spaces, the separator between fields.
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("debug http request  ")) out.push_back(line);
  return out;
}

// "method=GET  url=...  status=200": the line without its duration and size,
// which are checked for their form.
std::string withoutMeasures(const std::string& line) {
  // Anchored at the end of the line and strict about form: the duration has one decimal, as in
  // "duration=12.3ms", and the bytes are a whole number. Built once and kept for later calls.
  static const std::regex measures("  duration=[0-9]+\\.[0-9]ms  bytes=[0-9]+$");
  EXPECT_TRUE(std::regex_search(line, measures)) << line;
  // 20 is the length of "debug http request  " with both spaces, so the lines passed in must come
  // from traced. If the measures are missing, the check above reports it and the rest of the line
  // is returned as it is.
  return std::regex_replace(line.substr(20), measures, "");
}

class TraceTest : public KubeCli {};

TEST_F(TraceTest, VorlaneAndKubernetesRequestsAreTracedWithoutSecrets) {
  // {project} in the path is filled from meta, so the request expected below goes to
  // /v1/config/projects/p9.
  write("project.yaml",
        "api: /v1/config/projects/{project}\ntype: project\nmeta:\n  project: p9\nspec:\n"
        "  id: p9\n");
  auto applied = run({"apply", "project.yaml", "--log-level", "debug"});
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  std::vector<std::string> lines;
  for (const auto& line : traced(applied.err)) lines.push_back(withoutMeasures(line));
  // A value holding "=" is quoted, as every log field is.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "method=POST  url=\"" + server_.url() + "/v1/config/login?cli=true\"  status=200",
                "method=POST  url=" + server_.url() + "/v1/config/projects/p9  status=200",
            }));

  // The watch reports one running pod and is then held open by the server. The trace line for it
  // therefore depends on the program closing the connection itself.
  kube_.script({{"auth", {{"token", "kube-token"}}},
                {"watches", json::array({{{"steps", {{{"type", "ADDED"}, {"phase", "Running"}}}},
                                          {"then", "hold"}}})}});
  auto added = run({"add", "database", "postgres", "-c", chart_, "--log-level", "debug"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  lines.clear();
  for (const auto& line : traced(added.err)) lines.push_back(withoutMeasures(line));
  // One request lists the pods and one watches them. The count is asserted before the two lines
  // are read by index.
  ASSERT_EQ(lines.size(), 2u) << added.err;
  // The selector's own "=" is encoded as %3D, but the one after labelSelector is not, so this URL
  // is quoted as well.
  EXPECT_EQ(lines[0], "method=GET  url=\"" + kube_.url() +
                          "/api/v1/namespaces/db/pods?labelSelector=app%3Dpostgres\"  status=200");
  // The watch ends when the program has what it waited for.
  EXPECT_TRUE(
      lines[1].starts_with("method=GET  url=\"" + kube_.url() + "/api/v1/namespaces/db/pods?"))
      << lines[1];
  // For the watch only the start of the URL and this parameter are checked, which leaves the rest
  // of the query open.
  EXPECT_NE(lines[1].find("watch=true"), std::string::npos) << lines[1];

  // Looks through both output streams of both runs. The header's name is searched for as well, so
  // a trace that printed headers with the value masked would also fail.
  for (const auto* r : {&applied, &added}) {
    for (const std::string& secret : {server_.key(), std::string("kube-token"), token_}) {
      EXPECT_EQ(r->err.find(secret), std::string::npos) << secret;
      EXPECT_EQ(r->out.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(r->err.find("Authorization"), std::string::npos);
  }
  // At the default level nothing is traced.
  auto quiet = run({"apply", "project.yaml"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_TRUE(traced(quiet.err).empty()) << quiet.err;
}

TEST(ChartTrace, TheDownloadIsTracedWithItsUserInfoHidden) {
  // One directory each for the chart's source, the tree the server offers and the program's home.
  TempDir dir, repo, home;
  HelmStandin standin;
  std::filesystem::create_directories(repo.file("vorlane/helm/vorlane"));
  // setup fetches the chart of the program's own version.
  const std::string archive = std::string("vorlane/helm/vorlane/vorlane-") + cmd::kVersion + ".tgz";
  PackChart(MakeChart(dir.path()), repo.file(archive));
  // Taken from the packed archive, to be compared with the number of bytes in the trace.
  const size_t size = std::filesystem::file_size(repo.file(archive));
  ChartServer server(repo.path());
  std::string withUser = server.url();
  withUser.insert(withUser.find("//") + 2, "reader:pa55word@");
  ProcOptions o;
  o.env = {{"VORLANE_HELM", HelmStandinPath()},
           {"HELM_STANDIN_STATE", standin.dir()},
           {"VORLANE_CHART_REPO", withUser + "/vorlane/helm"},
           {"HOME", home.path()},
           {"LOG_LEVEL", "debug"}};
  // Printing the defaults needs the chart but no install, so the download is the single request to
  // expect.
  auto r = RunCli({"setup", "--get-defaults"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = traced(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  std::string redacted = server.url();
  // User name and password are replaced together by one word; the host and path after them stay
  // readable.
  redacted.insert(redacted.find("//") + 2, "REDACTED@");
  EXPECT_EQ(withoutMeasures(lines[0]),
            "method=GET  url=" + redacted + "/" + archive + "  status=200");
  // Checked on the raw line, because withoutMeasures removes this field after testing only its
  // form.
  EXPECT_NE(lines[0].find("bytes=" + std::to_string(size)), std::string::npos) << lines[0];
  EXPECT_EQ((r.out + r.err).find("pa55word"), std::string::npos);
}

// A Docker engine that knows no containers, over loopback TCP.
TEST(DockerTrace, EngineRequestsAreTraced) {
  httplib::Server engine;
  // The Api-Version header tells the client which version to speak, which is why the other route
  // starts with /v1.41.
  engine.Get("/_ping", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Api-Version", "1.41");
    res.set_content("OK", "text/plain");
  });
  // An empty list leaves stop with no containers to act on, so it ends normally after asking.
  engine.Get("/v1.41/containers/json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[]", "application/json");
  });
  // Bound before the thread starts, so the port is already known when DOCKER_HOST is put together.
  int port = engine.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { engine.listen_after_bind(); });
  TempDir home;
  ProcOptions o;
  o.env = {{"HOME", home.path()}, {"DOCKER_HOST", "tcp://127.0.0.1:" + std::to_string(port)}};
  // Docker and log settings inherited from the machine running the tests could otherwise change
  // which engine is used or what is logged.
  o.unsetEnv = {"DOCKER_CONTEXT", "DOCKER_TLS_VERIFY", "DOCKER_CERT_PATH", "LOG_LEVEL"};
  auto r = RunCli({"stop", "--log-level", "debug"}, o);
  // Stop comes first because the serving thread returns only then. Both calls stand before the
  // first ASSERT: leaving the test with a thread still joinable would end the whole test program.
  engine.stop();
  serving.join();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = traced(r.err);
  // The ping and at least one listing. Without this the loop below could pass with nothing to
  // check.
  ASSERT_GE(lines.size(), 2u) << r.err;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(withoutMeasures(lines[0]), "method=GET  url=" + base + "/_ping  status=200");
  // How many listings there are is left open, but each must use the negotiated version and carry a
  // query, whose "=" makes the URL quoted.
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_TRUE(withoutMeasures(lines[i]).starts_with("method=GET  url=\"" + base +
                                                      "/v1.41/containers/json?"))
        << lines[i];
}

}  // namespace
}  // namespace vorlane::testing
