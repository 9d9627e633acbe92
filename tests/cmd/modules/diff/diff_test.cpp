// `diff` with the real binary against the stand-in server: what apply would
// change, shown as a unified diff of the canonical YAML, with diff's exit
// statuses, and nothing sent but reads.
#include "cmd/modules/diff/diff.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>

#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Compares spec files with objects seeded on the server through the `diff` command and checks its
// output, its exit status and the requests it sends. The fixture seeds two collection rules and a
// prepared query before sign-in, and rule() and kQuery supply the file side, either equal to the
// seeds or changed. Status 0 stands for no differences, 1 for differences and 255 for an error.
// Most tests end by confirming that only GET requests went out. The last test calls the naming
// function directly, without a server.
const std::string kDb = "/v1/config/projects/p1/database";

// Yields eight lines of YAML with the keys in sorted order, the form the diff prints. The hunk
// numbers expected further down count these lines, so adding or moving one changes them.
std::string rule(const std::string& col, bool realtime) {
  return "api: /v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules\n"
         "meta:\n  col: " +
         col + "\n  dbAlias: mongo\n  project: p1\nspec:\n  isRealtimeEnabled: " +
         (realtime ? "true" : "false") + "\ntype: db-rules\n";
}

// A prepared query as generate writes it: its api and meta name the alias
// "dbAlias", where fetched ones say "db".
const std::string kQuery =
    "api: /v1/config/projects/{project}/database/{dbAlias}/prepared-queries/{id}\n"
    "meta:\n  dbAlias: pg\n  id: q1\n  project: p1\nspec:\n  args: []\n  sql: select 1\n"
    "type: db-prepared-query\n";

class DiffTest : public SignedInCli {
 protected:
  // The posts rule is false here, so a file saying true differs, while users is true and matches
  // rule("users", true). No comments rule is seeded, which makes it the missing object.
  void beforeLogin() override {
    seed(kDb + "/mongo/collections/users/rules", {{"isRealtimeEnabled", true}});
    seed(kDb + "/mongo/collections/posts/rules", {{"isRealtimeEnabled", false}});
    seed(kDb + "/pg/prepared-queries/q1", {{"sql", "select 1"}, {"args", json::array()}});
  }

  // Every request since the last call was a read (the sign-ins aside).
  void expectOnlyReads() {
    // rfind with position 0 can match only at the start, so this is a prefix test on the method.
    for (const auto& c : calls()) EXPECT_EQ(c.rfind("GET ", 0), 0u) << c;
  }
};

// Output of `get` fed back to `diff` must compare equal. The prepared query covers the other
// spelling of the alias key, and "." reads both files together.
TEST_F(DiffTest, WhatGetPrintsHasNoDifferences) {
  auto got = cli({"get", "db-rules"}, "", "p1");
  ASSERT_EQ(got.exitCode, 0) << got.err;
  write("rules.yaml", got.out);
  write("query.yaml", kQuery);
  for (const char* path : {"rules.yaml", "query.yaml", "."}) {
    SCOPED_TRACE(path);
    auto r = cli({"diff", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
  }
  expectOnlyReads();
}

TEST_F(DiffTest, AWholeExportHasNoDifferences) {
  seed("/v1/config/projects/p1/eventing/triggers/t1", {{"type", "cron"}, {"url", "http://x"}});
  seed("/v1/config/projects/p1/file-storage/config/filestore-config",
       {{"enabled", true}, {"storeType", "local"}});
  auto exported = cli({"get", "all", "export"}, "", "p1");
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Makes sure the export wrote something, since comparing an empty directory would also show no
  // differences.
  ASSERT_GE(std::distance(std::filesystem::directory_iterator(home_.file("export")), {}), 4);
  // Drops the requests made by the export, so that the check at the end covers `diff` alone.
  server_.clearRequests();
  auto r = cli({"diff", "export"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  expectOnlyReads();
}

TEST_F(DiffTest, ChangedAndMissingObjectsShowAsAUnifiedDiff) {
  write("config/rules.yaml",
        rule("users", true) + "---\n" + rule("posts", true) + "---\n" + rule("comments", false));
  auto r = cli({"diff", "config/rules.yaml"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out,
            "--- db-rules/mongo/posts (server)\n"
            "+++ db-rules/mongo/posts (config/rules.yaml)\n"
            "@@ -4,5 +4,5 @@\n"
            "   dbAlias: mongo\n"
            "   project: p1\n"
            " spec:\n"
            "-  isRealtimeEnabled: false\n"
            "+  isRealtimeEnabled: true\n"
            " type: db-rules\n"
            "--- db-rules/mongo/comments (server)\n"
            "+++ db-rules/mongo/comments (config/rules.yaml)\n"
            "@@ -0,0 +1,8 @@\n"
            "+api: /v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules\n"
            "+meta:\n"
            "+  col: comments\n"
            "+  dbAlias: mongo\n"
            "+  project: p1\n"
            "+spec:\n"
            "+  isRealtimeEnabled: false\n"
            "+type: db-rules\n");
  EXPECT_EQ(r.err, "");
  expectOnlyReads();

  // Only the names; a directory is read as apply reads it; standard input too.
  write("config/query.yaml", kQuery);
  write("config/notes.txt", "not yaml");
  // The same differences are reached through a file, a directory and standard input, and through
  // three spellings of the output option. In the directory, query.yaml equals the server's copy
  // and notes.txt is not read as a spec, so neither adds a name.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"diff", "config/rules.yaml", "-o", "name"},
                                             {"diff", "--output", "name", "config"},
                                             {"diff", "-f", "-", "--output=name"}}) {
    SCOPED_TRACE(args[1]);
    // The text goes to standard input in each case, but only the "-f -" form takes its objects
    // from there.
    auto names = cli(args, ReadFileText(home_.file("config/rules.yaml")));
    EXPECT_EQ(names.exitCode, 1) << names.err;
    EXPECT_EQ(names.out, "db-rules/mongo/posts\ndb-rules/mongo/comments\n");
  }
  expectOnlyReads();
}

// Nothing is seeded for p9, so both the project and the rule inside it count as missing. The users
// rule that exists under p1 must not be taken for it.
TEST_F(DiffTest, ANewProjectIsWhollyAdded) {
  write("new.yaml",
        "api: /v1/config/projects/{project}\ntype: project\nmeta:\n  project: p9\n"
        "spec:\n  id: p9\n  name: p9\n---\n" +
            std::regex_replace(rule("users", true), std::regex("project: p1"), "project: p9"));
  auto r = cli({"diff", "new.yaml", "-o", "name"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "project/p9\ndb-rules/mongo/users\n") << r.err;
  expectOnlyReads();
}

// A script must be able to tell a failure from a difference, so each case expects 255 rather than
// 1 and nothing on standard output.
TEST_F(DiffTest, FailuresAreErrorsNotDifferences) {
  write("odd.yaml", "api: /v1/x/{project}\ntype: no-such-kind\nmeta:\n  project: p1\nspec: {}\n");
  write("bad.yaml", "meta: [\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"diff"}, "Error: provide the path for spec file or directory using -f flag"},
      {{"diff", "odd.yaml"}, "no resource kind has the type no-such-kind"},
      {{"diff", "bad.yaml"}, "Unable to read spec objects from file"},
      {{"diff", "nowhere.yaml"}, "Unable to read spec objects from file"},
      {{"diff", "odd.yaml", "-o", "json"}, "json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = cli(c.args);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(DiffTest, ColourOnATerminalOnly) {
  write("rules.yaml", rule("posts", true));
  test::PtyRunner run;
  // Uses the full path because no working directory is set for this run. The painted lines checked
  // below do not include the "+++" header, the one that carries the path.
  ASSERT_TRUE(run.Start({.argv = {CliPath(), "diff", home_.file("rules.yaml")},
                         .env = {"HOME=" + home_.path(), "NO_COLOR=", "TERM=xterm"}}))
      << run.error();
  auto status = run.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << run.Output();
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << run.Output();
  // Bold marks the header, cyan the hunk line, red a removal and green an addition. Each string
  // ends with the reset code and leaves out the line end, which a terminal may turn into "\r\n".
  for (const char* painted :
       {"\033[1m--- db-rules/mongo/posts (server)\033[0m", "\033[36m@@ -4,5 +4,5 @@\033[0m",
        "\033[31m-  isRealtimeEnabled: false\033[0m", "\033[32m+  isRealtimeEnabled: true\033[0m"})
    EXPECT_NE(run.Output().find(painted), std::string::npos) << painted << run.Output();
  // The same comparison through a pipe must hold no escape character at all.
  auto piped = cli({"diff", "rules.yaml"});
  EXPECT_EQ(piped.exitCode, 1);
  EXPECT_EQ(piped.out.find('\033'), std::string::npos) << piped.out;
}

// A name is the type followed by what identifies the object. The project is left out when
// something else does that, as in db-rules/mongo/users, and stands in when it is the object
// itself, as in project/p9. In the last case the api names only the project, yet the second part
// comes from the id in the meta.
TEST(ObjectName, TheTypeAndWhatTheApiNames) {
  using model::SpecObject;
  struct Case {
    SpecObject object;
    std::string name;
  } cases[] = {
      {{"/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules",
        "db-rules",
        {{"project", "p1"}, {"dbAlias", "mongo"}, {"col", "users"}}},
       "db-rules/mongo/users"},
      {{"/v1/config/projects/{project}", "project", {{"project", "p9"}}}, "project/p9"},
      {{"/v1/config/projects/{project}/letsencrypt/config",
        "letsencrypt",
        {{"project", "p1"}, {"id", "letsencrypt"}}},
       "letsencrypt/letsencrypt"},
  };
  for (const auto& c : cases) EXPECT_EQ(modules::diff::ObjectName(c.object), c.name);
}

}  // namespace
}  // namespace vorlane::testing
