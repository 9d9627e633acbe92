// The local clusters' name rule, GetContainers and the database-name
// completion, the last two against a private, real engine.
#include "cmd/utils/docker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cmd/modules/addons/database_completion.h"
#include "tests/support/docker_sandbox.h"
#include "tests/support/process.h"

namespace vorlane::utils {
namespace {

TEST(NameTail, PiecesAfterVorlaneUpToTheFirstDoubleDash) {
  using V = std::vector<std::string>;
  // An empty list means the name is "vorlane" with no pieces; nullopt means the name does not fit
  // the scheme. The text is cut at the first double dash and the rest split at single dashes:
  // "/vorlane-dev-db--devdb--x" leaves "dev-db", which gives dev and db. After "vorlane" only the
  // end or a dash may follow, and a lone dash with nothing behind it is refused.
  const std::vector<std::pair<std::vector<std::string>, std::optional<V>>> rows = {
      {{"/vorlane"}, V{}},
      {{"/vorlane--mydb"}, V{}},
      {{"/vorlane-gateway--1"}, V{"gateway"}},
      {{"/vorlane-dev-gateway--1"}, V{"dev", "gateway"}},
      {{"/vorlane-dev-gateway"}, V{"dev", "gateway"}},
      {{"/vorlane-dev-db--devdb--x"}, V{"dev", "db"}},
      {{"/vorlane-gateway", "/other"}, V{"gateway"}},  // the first name counts
      {{"/other", "/vorlane-gateway"}, std::nullopt},
      {{"/vorlanex-gateway"}, std::nullopt},
      {{"/my-vorlane-gateway"}, std::nullopt},
      {{"/vorlane-"}, std::nullopt},
      {{"/vorlane-dev--"}, V{"dev"}},
      {{"/vorlane-a--b-c"}, V{"a"}},
      {{}, std::nullopt},
  };
  for (const auto& [names, expected] : rows) {
    docker::Container c;
    c.names = names;
    // The row without names needs its own text here, because front() on an empty vector is
    // undefined.
    EXPECT_EQ(NameTail(c), expected) << (names.empty() ? "(no name)" : names.front());
  }
  // The default cluster uses the bare network name; other clusters add theirs after a dash.
  EXPECT_EQ(ClusterNetwork("default"), "vorlane");
  EXPECT_EQ(ClusterNetwork("dev"), "vorlane-dev");
}

// Fills a private engine with containers and then points this process's Docker settings at it, so
// that NewDockerClient and the completion talk to that engine.
class ClusterContainers : public ::testing::Test {
 protected:
  void SetUp() override {
    VORLANE_REQUIRE_DOCKER(docker_);
    ASSERT_TRUE(docker_.CreateNetwork("vorlane"));
    ASSERT_TRUE(docker_.CreateNetwork("vorlane-dev"));
    struct Row {
      const char* name;
      const char* network;
      std::vector<std::string> labels;
    };
    // Each row is there to be chosen or left out for one reason. "half" lacks the task label,
    // "unnamed" lacks the name label, "elsewhere" has the labels of both kinds but a name outside
    // the scheme, and "vorlane-extra--db" sits on the default cluster's network under another
    // cluster's name.
    for (const Row& r : std::vector<Row>{
             {"vorlane--mydb", "vorlane", {"service=db", "name=mydb"}},
             {"vorlane--pg", "vorlane", {"service=db", "name=pg"}},
             {"vorlane--unnamed", "vorlane", {"service=db"}},
             {"vorlane-extra--db", "vorlane", {"service=db", "name=onepiece"}},
             {"vorlane-dev-db--devdb", "vorlane-dev", {"service=db", "name=devdb"}},
             {"vorlane-gateway", "vorlane", {"service=gateway"}},
             {"vorlane--orders", "vorlane", {"service=orders", "task=t", "version=v1"}},
             {"vorlane--half", "vorlane", {"service=half", "version=v1"}},
             {"vorlane-dev-billing--v2",
              "vorlane-dev",
              {"service=billing", "task=t", "version=v2"}},
             {"elsewhere", "vorlane", {"service=db", "name=elsewhere", "task=t", "version=v1"}},
         }) {
      std::vector<std::string> args{"--name", r.name, "--network", r.network};
      for (const auto& l : r.labels) args.insert(args.end(), {"-l", l});
      // Create gives back an empty string when it fails, so this stops the setup at the first
      // container that could not be made.
      ASSERT_FALSE(docker_.Create(args).empty());
    }
    setenv("DOCKER_HOST", docker_.host().c_str(), 1);
    setenv("DOCKER_CONFIG", docker_.configDir().c_str(), 1);
    // If set in the developer's shell, these could send the client to another engine or change how
    // it connects.
    for (const char* v :
         {"DOCKER_CONTEXT", "DOCKER_TLS_VERIFY", "DOCKER_CERT_PATH", "DOCKER_API_VERSION"})
      unsetenv(v);
  }

  // The order in which the engine lists containers is not part of the check. The expected lists
  // must themselves be written in sorted order.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  testing::DockerSandbox docker_;
};

TEST_F(ClusterContainers, SelectedByClusterAndKind) {
  auto client = NewDockerClient();
  ASSERT_TRUE(client) << client.error().message;
  using V = std::vector<std::string>;
  // "vorlane-extra--db" is found under "extra" and not under "default", so the name decides as
  // well as the network. The unnamed database is still listed, as a missing name label does not
  // matter here. The kind "gateway" finds nothing although a container with service=gateway
  // exists.
  const std::vector<std::tuple<const char*, const char*, V>> rows = {
      {"default", "db", V{"/vorlane--mydb", "/vorlane--pg", "/vorlane--unnamed"}},
      {"default", "service", V{"/vorlane--orders"}},
      {"dev", "db", V{"/vorlane-dev-db--devdb"}},
      {"dev", "service", V{"/vorlane-dev-billing--v2"}},
      {"extra", "db", V{"/vorlane-extra--db"}},
      {"default", "gateway", V{}},
      {"qa", "service", V{}},
  };
  for (const auto& [cluster, kind, expected] : rows) {
    auto got = GetContainers(**client, cluster, kind);
    ASSERT_TRUE(got) << got.error().message;
    V names;
    for (const auto& c : *got) names.push_back(c.names.front());
    EXPECT_EQ(sorted(names), expected) << cluster << " " << kind;
  }
}

TEST_F(ClusterContainers, DatabaseCompletionOffersTheDefaultClusterNames) {
  cli::Command cmd("database");
  // The unnamed database drops out because it has no name label to offer, and the names of the
  // "extra" and "dev" clusters are not offered either.
  EXPECT_EQ(sorted(modules::addons::databaseNameAutoCompleteFun(cmd, {}, "").values),
            (std::vector<std::string>{"mydb", "pg"}));
  // The command takes one name, so nothing more is offered once it is there.
  EXPECT_TRUE(modules::addons::databaseNameAutoCompleteFun(cmd, {"mydb"}, "").values.empty());
  // The same through the program's `remove database`, as the shells ask it.
  testing::TempDir home;
  testing::ProcOptions o;
  docker_.ApplyTo(o);
  o.env["HOME"] = home.path();
  testing::ProcResult r = testing::RunCli({"__complete", "remove", "database", ""}, o);
  // Both orders are accepted, as the names come in the engine's order. The ":0" line closes the
  // answer even when there are no names, as the next check shows.
  EXPECT_TRUE(r.out == "mydb\npg\n:0\n" || r.out == "pg\nmydb\n:0\n") << r.out << r.err;
  EXPECT_EQ(testing::RunCli({"__complete", "remove", "database", "mydb", ""}, o).out, ":0\n");
  // With no engine to reach, the completion gives an empty list and no error. This has to come
  // last, since it changes DOCKER_HOST for the calls after it in this process.
  setenv("DOCKER_HOST", "unix:///nonexistent/docker.sock", 1);
  auto none = modules::addons::databaseNameAutoCompleteFun(cmd, {}, "");
  EXPECT_TRUE(none.values.empty());
  EXPECT_EQ(none.directive, cli::Directive::Default);
}

}  // namespace
}  // namespace vorlane::utils
