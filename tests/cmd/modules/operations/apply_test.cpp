// apply with the real binary against the stand-in server: modes, retries
// (counted on the server), the pause, the schema question answered through a
// pipe, path escaping, and every failure stopping what follows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include "tests/support/cli_session.h"
#include "tests/support/pty_runner.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// The helpers build spec documents as YAML text, and the tests write them to files or pipe them
// into a real `apply` process. The server's record of calls then shows which objects were sent and
// in what order, while standard error shows what the user was told. Objects go out one after
// another, and a failure ends the run, so many tests place a valid object behind a bad one to see
// that it is not sent. The server and its rules outlive a single run within a test.
std::string project(const std::string& id) {
  return "api: /v1/config/projects/{project}\ntype: project\nmeta:\n  project: " + id +
         "\nspec:\n  id: " + id + "\n  name: " + id + "\n";
}
// The type asks for confirmation before it is applied. The name goes into both the metadata, where
// it fills {col} in the path, and the schema text.
std::string schema(const std::string& col) {
  return "api: /v1/config/projects/{project}/database/{dbAlias}/collections/{col}/schema/mutate\n"
         "type: db-schema\nmeta:\n  project: p1\n  dbAlias: db\n  col: " +
         col + "\nspec:\n  schema: \"type " + col + " { id: ID! }\"\n";
}
// Unlike project(), the metadata here has an id. Messages about projects therefore show empty
// brackets, as in "id ()".
std::string service() {
  return "api: /v1/runner/{project}/services/{serviceId}/{version}\ntype: service\nmeta:\n"
         "  project: p1\n  serviceId: svc\n  version: v1\n  id: svc\nspec:\n  id: svc\n";
}
// The separator follows the last document too. The empty rest behind it must not count as an
// object: three documents are reported as "3 of 3".
std::string stream(const std::vector<std::string>& docs) {
  std::string out;
  for (const auto& d : docs) out += d + "---\n";
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ApplyTest : public SignedInCli {};

TEST_F(ApplyTest, PathFromFlagEnvironmentOrArgument) {
  auto r = cli({"apply"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.err.find("Error: provide the path for spec file or directory using -f flag"),
            std::string::npos)
      << r.err;
  int logins = 0;
  // Without a path the command stops before it even signs in.
  EXPECT_TRUE(calls(&logins).empty());
  EXPECT_EQ(logins, 0);

  // Each file posts to a different project, so the call alone tells which file was picked.
  write("a.yaml", project("pa"));
  write("b.yaml", project("pb"));
  // The rows show the precedence: the flag beats FILE, and FILE beats the argument. With "-f
  // a.yaml b.yaml" only a.yaml is applied.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string posted;
  };
  std::vector<Case> cases = {
      {{"apply", "a.yaml"}, {}, "POST /v1/config/projects/pa"},
      {{"apply", "-f", "a.yaml", "b.yaml"}, {}, "POST /v1/config/projects/pa"},
      {{"apply", "b.yaml"}, {{"FILE", "a.yaml"}}, "POST /v1/config/projects/pa"},
      {{"apply", "--file", "b.yaml"}, {{"FILE", "a.yaml"}}, "POST /v1/config/projects/pb"},
  };
  for (const auto& c : cases) {
    auto run = cli(c.args, "", c.env);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    int n = 0;
    EXPECT_EQ(calls(&n), std::vector<std::string>{c.posted});
    EXPECT_EQ(n, 1);  // one sign-in per run
  }
}

TEST_F(ApplyTest, AppliedAndQueuedMessagesAndTheBody) {
  write("two.yaml", stream({project("p1"), service()}));
  auto r = cli({"apply", "two.yaml"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Successfully applied project"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Successfully queued service"), std::string::npos) << r.err;
  auto requests = server_.requests();
  // The sign-in is request 0, followed by one request for each object.
  ASSERT_EQ(requests.size(), 3u);
  // The body is the spec alone, without api, type or meta. Parsing it first keeps the order of
  // keys out of the comparison.
  EXPECT_EQ(json::parse(requests[1]["body"].get<std::string>()),
            (json{{"id", "p1"}, {"name", "p1"}}));
  // A result of 0 from rfind with start 0 means the header begins with this text.
  EXPECT_EQ(requests[1]["headers"]["Authorization"].get<std::string>().rfind("Bearer ", 0), 0u);
  EXPECT_EQ(requests[2]["path"], "/v1/runner/p1/services/svc/v1");
}

TEST_F(ApplyTest, ProgressOnlyOnATerminal) {
  write("three.yaml", stream({project("p1"), project("p2"), project("p3")}));
  // Not a terminal: the log lines and nothing else.
  auto piped = cli({"apply", "three.yaml"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err.find("applied 1 of 3"), std::string::npos) << piped.err;

  testing::PtyRunner pty;
  // The full path is given because this run, unlike cli(), is not told to start in the test's home
  // directory.
  ASSERT_TRUE(pty.Start(
      {{CliPath(), "apply", home_.file("three.yaml")}, {"HOME=" + home_.path(), "NO_COLOR=1"}}))
      << pty.error();
  // Waits for the end first, so that the output searched below is complete.
  auto status = pty.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << pty.Output();
  for (const char* step : {"applied 1 of 3", "applied 2 of 3", "applied 3 of 3"})
    EXPECT_NE(pty.Output().find(step), std::string::npos) << step << "\n" << pty.Output();
}

TEST_F(ApplyTest, RetriesAreCountedAndAFailureStopsTheRun) {
  // p2 stands behind p1 so that its request shows whether the run went on.
  write("f.yaml", stream({project("p1"), project("p2")}));
  struct Case {
    std::vector<std::string> flags;
    // How many posts for p1 the server refuses. Five is more than any row attempts, so those rows
    // never succeed; two lets the third attempt through.
    int failures;
    int posts;  // attempts for p1
    bool ok;
  };
  std::vector<Case> cases = {
      {{}, 5, 2, false},  // the default: one retry
      {{"--retry", "0"}, 5, 1, false},
      {{"-r", "-3"}, 5, 1, false},  // negative: no retries
      {{"-r", "2"}, 2, 3, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(server_.fail({{"method", "POST"},
                              {"path", "/v1/config/projects/p1"},
                              {"status", 500},
                              {"body", R"({"error": "boom"})"},
                              {"count", c.failures}}));
    std::vector<std::string> args = {"apply", "f.yaml"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = cli(args);
    auto got = calls();
    std::vector<std::string> wanted(c.posts, "POST /v1/config/projects/p1");
    if (c.ok) wanted.push_back("POST /v1/config/projects/p2");
    EXPECT_EQ(got, wanted) << r.err;
    EXPECT_EQ(r.exitCode, c.ok ? 0 : 255);
    // A run that succeeds after 3 posts logs 2 failures. One that gives up after 2 posts logs 2
    // and repeats the text in its last line, which makes 3.
    EXPECT_EQ(count(r.err, "Unable to apply spec object with id () type (project)"),
              static_cast<size_t>(c.ok ? c.posts - 1 : c.posts + 1))  // + the final "Error:"
        << r.err;
    EXPECT_EQ(count(r.err, "Retrying spec object with id () and type (project)"),
              static_cast<size_t>(c.posts - 1));
    EXPECT_NE(
        r.err.find(
            "error while applying service got http status code 500 Internal Server Error - boom"),
        std::string::npos)
        << r.err;
    // Clears what is left of the rule. The first row uses up only 2 of its 5 failures, and the
    // rest could otherwise carry over into the next row.
    ASSERT_TRUE(server_.request("DELETE", "/__standin/fail").status == 200);
  }
}

TEST_F(ApplyTest, DelayAfterEachAppliedObjectAndSchemaQuestion) {
  write("d.yaml", stream({project("p1"), schema("c"), project("p2")}));
  auto start = std::chrono::steady_clock::now();
  auto r = cli({"apply", "d.yaml", "--delay", "400ms"}, "n\n");
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only a lower bound is checked, as starting the process and signing in take time of their own.
  EXPECT_GE(elapsed, std::chrono::milliseconds(800));  // two pauses: the schema was refused
  EXPECT_EQ(calls(), (std::vector<std::string>{"POST /v1/config/projects/p1",
                                               "POST /v1/config/projects/p2"}));
  // The metadata is printed in order of its keys, not in the order of the file, where project
  // comes first.
  EXPECT_NE(
      r.err.find("Skipping the resource (db-schema) having meta map[col:c dbAlias:db project:p1]"),
      std::string::npos)
      << r.err;

  write("s.yaml", stream({schema("a"), schema("b")}));
  const std::string question = "Changing the schema can cause data loss";
  struct Case {
    std::vector<std::string> flags;
    std::string input;
    // A "y" holds for the rest of the run, so two schemas need one question. An "n" holds for its
    // own object only, so the next one asks again.
    size_t asked, posted;
  };
  std::vector<Case> cases = {
      {{}, "y\n", 1, 2},
      {{}, "n\nn\n", 2, 0},
      {{}, "n\ny\n", 2, 1},
      {{"--force"}, "", 0, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"apply", "s.yaml"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto run = cli(args, c.input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Both streams are joined, so the count holds wherever the question is printed.
    EXPECT_EQ(count(run.out + run.err, question), c.asked) << c.input << run.out << run.err;
    EXPECT_EQ(calls().size(), c.posted) << c.input;
  }
}

TEST_F(ApplyTest, DashReadsTheObjectsFromStandardInput) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"apply", "-f", "-"}, std::vector<std::string>{"apply", "-"},
        std::vector<std::string>{"apply", "--file=-", "--retry", "0"}}) {
    SCOPED_TRACE(args.back());
    auto r = cli(args, stream({project("p1"), service()}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The dash must not be looked up as a file or directory.
    EXPECT_EQ(r.err.find("Unable to switch to directory"), std::string::npos) << r.err;
    EXPECT_EQ(calls(), (std::vector<std::string>{"POST /v1/config/projects/p1",
                                                 "POST /v1/runner/p1/services/svc/v1"}));
  }
  // A bad document is placed in the stream, not in a file named "-".
  auto bad = cli({"apply", "-f", "-"}, "api: [unclosed\n");
  EXPECT_EQ(bad.exitCode, 255);
  EXPECT_NE(bad.err.find("error=\"standard input: line "), std::string::npos) << bad.err;
  EXPECT_TRUE(calls().empty());
}

// At the end of input the schema question has no answer: the object is skipped, and a script
// is told how to apply it.
TEST_F(ApplyTest, ASchemaSkippedAtTheEndOfInputPointsToForce) {
  const std::string hint =
      "warning The schema question got no answer (the input is not a terminal and has ended): "
      "--force applies db-schema objects without asking";
  write("s.yaml", stream({schema("a"), schema("b")}));
  // With empty input the question meets the end at once. Skipping is no failure, so the exit
  // status stays 0.
  auto r = cli({"apply", "s.yaml"}, "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(count(r.err, "Skipping the resource (db-schema)"), 2u) << r.err;
  // Two objects are skipped, but the advice is given once per run.
  EXPECT_EQ(count(r.err, hint), 1u) << r.err;
  EXPECT_NE(r.err.find("type db-schema).\n Are you sure you want to continue? (y/N)"),
            std::string::npos)
      << r.err;

  // From standard input the objects use the input up; --force is the way.
  auto piped = cli({"apply", "-f", "-"}, stream({schema("a")}));
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(count(piped.err, hint), 1u) << piped.err;
  EXPECT_TRUE(calls().empty());
  // The same input goes through once --force takes the question away.
  auto forced = cli({"apply", "-f", "-", "--force"}, stream({schema("a")}));
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(forced.err.find("warning"), std::string::npos) << forced.err;
  EXPECT_EQ(calls().size(), 1u);

  // A "no" is an answer: no hint.
  auto no = cli({"apply", "s.yaml"}, "n\nn\n");
  ASSERT_EQ(no.exitCode, 0) << no.err;
  EXPECT_EQ(no.err.find("warning"), std::string::npos) << no.err;
}

TEST_F(ApplyTest, DirectoryModeOrderAndSkips) {
  // The files are written out of order on purpose: they must be applied by name, and the documents
  // within a file in their own order.
  write("dir/02-b.yaml", project("p2"));
  write("dir/01-a.yaml", stream({project("p1"), project("p1b")}));
  // Directory mode takes only .yaml files that lie directly in it, so this one, the .txt file and
  // the one in the subdirectory are passed over.
  write("dir/03-c.yml", project("p3"));
  write("dir/notes.txt", project("p4"));
  write("dir/sub/00.yaml", project("p5"));
  // The metadata lacks dbAlias, so the path cannot be filled. The run ends here and p6 from the
  // next file is never posted.
  write("dir/04-d.yaml",
        "api: /v1/config/projects/{project}/{dbAlias}\ntype: t\nmeta:\n  project: p\n  id: x\n");
  write("dir/05-e.yaml", project("p6"));
  auto r = cli({"apply", "dir", "-r", "0"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"POST /v1/config/projects/p1", "POST /v1/config/projects/p1b",
                                      "POST /v1/config/projects/p2"}));
  EXPECT_NE(r.err.find("Unable to apply file (04-d.yaml) spec object with id (x) type (t)"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("provided key (dbAlias) does not exist in metadata"), std::string::npos)
      << r.err;
}

TEST_F(ApplyTest, ARegularFileIsAppliedWhateverItsExtension) {
  // Directory mode would leave out both of these names; named directly, they are applied.
  write("config.yml", project("p7"));
  write("spec", project("p8"));
  for (const auto& [name, call] : std::vector<std::pair<std::string, std::string>>{
           {"config.yml", "POST /v1/config/projects/p7"},
           {"spec", "POST /v1/config/projects/p8"}}) {
    auto r = cli({"apply", name});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(calls(), std::vector<std::string>{call}) << name;
  }
}

TEST_F(ApplyTest, ValuesInPathsStayOneSegment) {
  // The first object is refused by the server, which ends the run, so the second value gets a run
  // of its own below.
  write("e.yaml", stream({project("../x"), project("a?b#c")}));
  auto r = cli({"apply", "e.yaml", "-r", "0"});
  auto got = calls();
  // The server decodes the path: the value arrived whole, not resolved or cut.
  ASSERT_EQ(got.size(), 1u) << r.err;
  // Sent as ..%2Fx and decoded by the server. Had the slash gone out unescaped, the path could
  // have been resolved to another one.
  EXPECT_EQ(got[0], "POST /v1/config/projects/../x");
  EXPECT_EQ(r.exitCode, 255);

  write("q.yaml", project("a?b#c"));
  r = cli({"apply", "q.yaml", "-r", "0"});
  EXPECT_EQ(calls(), std::vector<std::string>{"POST /v1/config/projects/a?b#c"}) << r.err;
}

TEST_F(ApplyTest, BadInputFailsClearlyAndSendsNothing) {
  write("malformed.yaml", project("p1") + "---\napi: /x\nspec: [1, 2\n");
  write("meta.yaml", project("p1") + "---\napi: /x\nmeta: [a, b]\n");
  // Here the file reads well and the first object fails only when its path is filled; the valid
  // project behind it must stay unsent.
  write("missing.yaml",
        "api: /v1/config/projects/{project}/database/{dbAlias}\ntype: db-config\n"
        "meta:\n  project: p1\n  id: c1\n---\n" +
            project("p2"));
  write("brace.yaml", "api: /v1/config/projects/{project\ntype: project\nmeta:\n  project: p1\n");
  write("plain.txt", "api: [unclosed\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> messages;
  };
  std::string url = server_.url();
  std::vector<Case> cases = {
      {{"apply", "malformed.yaml"},
       {"Unable to read spec objects from file", "malformed.yaml: line 11"}},
      {{"apply", "meta.yaml"}, {"Unable to read spec objects from file", "meta must be a mapping"}},
      {{"apply", "missing.yaml"},
       {"Unable to apply spec object with id (c1) type (db-config)",
        "provided key (dbAlias) does not exist in metadata"}},
      {{"apply", "brace.yaml"}, {"unbalanced braces"}},
      {{"apply", "nope.yml"}, {"Unable to switch to directory nope.yml"}},
      // A regular file is read as one, whatever its name.
      {{"apply", "plain.txt"}, {"Unable to read spec objects from file", "plain.txt: line"}},
      {{"apply", url + "/none.yaml"},
       {"Unable to read spec objects from file", "received invalid status code (404 Not Found)"}},
  };
  for (const auto& c : cases) {
    auto r = cli(c.args);
    EXPECT_EQ(r.exitCode, 255) << c.args[1];
    for (const auto& m : c.messages)
      EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
    // Only posts are ruled out, because the case with a URL has to fetch its spec from the server.
    for (const auto& call : calls())
      EXPECT_EQ(call.rfind("POST", 0), std::string::npos) << c.args[1] << call;
  }
  auto r = cli({"apply", "missing.yaml"});
  EXPECT_EQ(count(r.err, "error=\"provided key (dbAlias) does not exist in metadata\""), 2u)
      << r.err;

  // An empty home means no stored account. The working directory stays the test's own, so
  // missing.yaml is still found and the sign-in is what fails.
  TempDir nobody;
  ProcOptions o;
  o.env["HOME"] = nobody.path();
  o.cwd = home_.path();
  auto signedOut = RunCli({"apply", "missing.yaml"}, o);
  EXPECT_EQ(signedOut.exitCode, 255);
  EXPECT_NE(signedOut.err.find("Couldn't get account details or login token"), std::string::npos);
}

}  // namespace
}  // namespace vorlane::testing
