// get, delete and completion of projects with the real binary against the
// stand-in server; the requested URLs are read from the server's log.
#include <gtest/gtest.h>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

class ProjectProcessTest : public SignedInCli {
 protected:
  // The login asks for the default project: p2.
  ProjectProcessTest() { loginAnswers_ = "p2\n"; }
  // Seeding has to come before the login, so that the p2 answered there already exists on the
  // server. SetUp clears the request log afterwards, which keeps these two POSTs out of calls().
  void beforeLogin() override {
    for (const char* id : {"p1", "p2"})
      seed(std::string("/v1/config/projects/") + id, json{{"id", id}, {"name", id}});
  }
};

TEST_F(ProjectProcessTest, GetProjectsPathFromFlagAndArgument) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string call;
    std::vector<std::string> ids;
  };
  // The flag or PROJECT fills the path, and an argument then becomes the id filter. Without
  // either, the argument fills both. In the third case the path names p2 and the filter p1, so
  // nothing matches and the output is empty.
  std::vector<Case> cases = {
      // The account's default project (p2) is not used.
      {{"get", "projects"}, {}, "GET /v1/config/projects/*", {"p1", "p2"}},
      {{"get", "project", "p1"}, {}, "GET /v1/config/projects/p1?id=p1", {"p1"}},
      {{"get", "projects", "p1", "--project", "p2"}, {}, "GET /v1/config/projects/p2?id=p1", {}},
      {{"get", "projects", "--project", "p1"}, {}, "GET /v1/config/projects/p1", {"p1"}},
      {{"get", "projects"}, {{"PROJECT", "p2"}}, "GET /v1/config/projects/p2", {"p2"}},
  };
  for (const auto& c : cases) {
    auto r = cli(c.args, "", c.env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(calls(), std::vector<std::string>{c.call});
    std::string wanted;
    for (const auto& id : c.ids) {
      // Keys come out in alphabetical order, and each object closes with its own --- line; a case
      // without ids therefore expects no output at all.
      wanted += "api: /v1/config/projects/{project}\nmeta:\n  project: " + id +
                "\nspec:\n  id: " + id + "\n  name: " + id + "\ntype: project\n---\n";
    }
    EXPECT_EQ(r.out, wanted);
  }
}

TEST_F(ProjectProcessTest, DeleteFallsBackToTheDefaultProject) {
  auto r = cli({"delete", "projects"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(calls(), std::vector<std::string>{"DELETE /v1/config/projects/p2"});
  // An argument naming another project than the resolved one deletes nothing.
  for (auto args : std::vector<std::vector<std::string>>{
           {"delete", "projects", "p1"}, {"delete", "projects", "p2", "--project", "p1"}}) {
    // args[2] is the project argument. For p1 without a flag the resolved project is the default
    // p2; for p2 with --project p1 it is p1, so the message names the other of the two.
    r = cli(args);
    expectFailed(r, "the project given as an argument (" + args[2] +
                        ") is not the project to "
                        "delete (" +
                        (args[2] == "p1" ? "p2" : "p1"));
    EXPECT_TRUE(calls().empty());
  }
  // The first delete removed p2, so it is put back; the log is then cleared because seeding posts
  // to the same server.
  seed("/v1/config/projects/p2", json{{"id", "p2"}, {"name", "p2"}});
  server_.clearRequests();
  r = cli({"delete", "projects", "p2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = cli({"delete", "projects", "p1", "--project", "p1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The log was not read between the two runs, so both deletes show up here in order.
  EXPECT_EQ(calls(), (std::vector<std::string>{"DELETE /v1/config/projects/p2",
                                               "DELETE /v1/config/projects/p1"}));
  seed("/v1/config/projects/p1", json{{"id", "p1"}, {"name", "p1"}});
  server_.clearRequests();
  r = cli({"delete", "project", "--project", "p1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(calls(), std::vector<std::string>{"DELETE /v1/config/projects/p1"});
  r = cli({"get", "projects"});
  EXPECT_EQ(r.out, "");

  // A missing project is the transport's failure.
  r = cli({"delete", "projects", "--project", "nope"});
  EXPECT_EQ(r.exitCode, 255);
}

// RunCli is called directly because cli() would set HOME to the signed-in directory. With a fresh
// HOME and PROJECT unset, neither a saved login nor the environment can supply a project.
TEST_F(ProjectProcessTest, DeleteWithoutAnyProjectFails) {
  TempDir other;
  ProcOptions o;
  o.env["HOME"] = other.path();
  o.unsetEnv = {"PROJECT"};
  auto r = RunCli({"delete", "projects"}, o);
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Project not specified in flag"), std::string::npos) << r.err;
  EXPECT_TRUE(calls().empty());
}

// The last argument is the word being completed, here empty. The output holds one candidate per
// line and ends with a :0 line.
TEST_F(ProjectProcessTest, Completions) {
  auto all = cli({"__complete", "get", "projects", ""});
  EXPECT_EQ(all.out, "p1\np2\n:0\n") << all.err;
  // The completion entry does not take flag values typed before the word, so
  // the project comes from the environment here.
  auto one = cli({"__complete", "get", "projects", ""}, "", {{"PROJECT", "p1"}});
  EXPECT_EQ(one.out, "p1\n:0\n") << one.err;
  auto flag = cli({"__complete", "get", "projects", "--project", ""});
  EXPECT_EQ(flag.out, "p1\np2\n:0\n") << flag.err;
  auto del = cli({"__complete", "delete", "projects", "x", ""});
  EXPECT_EQ(del.out, "p1\np2\n:0\n") << del.err;
}

TEST_F(ProjectProcessTest, GenerateApplyGetDeleteRoundTrip) {
  // The input answers id, name, AES key and timeout in turn. The two empty lines take the
  // defaults, which gives the name p3 and the timeout 10 looked for below.
  auto gen = cli({"generate", "project", "new.yaml"}, "p3\n\naes\n\n");
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  // The bare file name works for both commands because cli() runs them with HOME as the working
  // directory.
  auto apply = cli({"apply", "new.yaml"});
  ASSERT_EQ(apply.exitCode, 0) << apply.err;
  EXPECT_NE(apply.err.find("Successfully applied project"), std::string::npos) << apply.err;
  auto get = cli({"get", "projects", "p3"});
  EXPECT_NE(get.out.find("contextTimeGraphQL: 10"), std::string::npos) << get.out;
  EXPECT_NE(get.out.find("name: p3"), std::string::npos) << get.out;
  auto del = cli({"delete", "projects", "--project", "p3"});
  EXPECT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(cli({"get", "projects", "p3"}).out, "");

  auto empty = cli({"generate", "project", "none.yaml"}, "\n");
  EXPECT_EQ(empty.exitCode, 255);
  EXPECT_NE(empty.err.find("project id cannot be empty"), std::string::npos);
  EXPECT_EQ(ReadFileText(home_.file("none.yaml")), "");
}

}  // namespace
}  // namespace vorlane::testing
