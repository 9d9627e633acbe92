// The file-store commands as a user runs them, against the stand-in server.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;

// Runs the file-storage get, completion, delete and generate commands in a signed-in session and
// checks exact output, exit codes and the HTTP requests they cause. The fixture seeds one store
// configuration and two rules for project p1, so a test can read, list and remove them straight
// away. Tests alternate cli(), which runs a command, with sent(), which returns the requests
// recorded so far and starts a new record. Indexes and counts taken from sent() are therefore
// relative to the previous sent() call, and moving one shifts the checks after it.
const std::string kFs = "/v1/config/projects/p1/file-storage";

class FileStoreProcess : public SignedInCli {
 protected:
  void SetUp() override {
    SignedInCli::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // seeding would go on with a broken session.
    if (HasFatalFailure()) return;
    seed(kFs + "/config/filestore-config", {{"storeType", "local"}, {"conn", "/data"}});
    seed(kFs + "/rules/images", {{"prefix", "/img"}});
    seed(kFs + "/rules/docs", {{"prefix", "/doc"}});
    // Empties the request record, so that at(0) in a test is its own command's first request and
    // not something left from setup.
    sent();
  }
};

TEST_F(FileStoreProcess, GetPrintsExactObjects) {
  // The configuration is a single object, so the surplus argument "extra" changes neither the
  // output nor the request, whose parameters stay empty.
  auto r = cli({"get", "filestore-config", "extra"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/file-storage/config/{id}\n"
            "meta:\n  id: filestore-config\n  project: p1\n"
            "spec:\n  conn: /data\n  storeType: local\n"
            "type: filestore-config\n---\n");
  EXPECT_EQ(sent().at(0)["params"], json::object());
  // For rules the argument does matter: it travels as the id query parameter. The printed type is
  // the singular filestore-rule although the command was given the plural.
  r = cli({"get", "filestore-rules", "images"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "api: /v1/config/projects/{project}/file-storage/rules/{id}\n"
            "meta:\n  id: images\n  project: p1\n"
            "spec:\n  prefix: /img\n"
            "type: filestore-rule\n---\n");
  EXPECT_EQ(sent().at(0)["params"], (json{{"id", "images"}}));
}

TEST_F(FileStoreProcess, CompletionAndDeletes) {
  // Ids come back sorted (images was seeded before docs), and an argument already typed, such as
  // "x", does not narrow them. With no project there is nothing to list and only the closing ":0"
  // line remains.
  EXPECT_EQ(cli({"__complete", "get", "filestore-rules", ""}, "", "p1").out, "docs\nimages\n:0\n");
  EXPECT_EQ(cli({"__complete", "delete", "filestore-rule", "x", ""}, "", "p1").out,
            "docs\nimages\n:0\n");
  EXPECT_EQ(cli({"__complete", "get", "filestore-rules", ""}).out, ":0\n");
  sent();

  // Deleting the configuration ignores the names "a" and "b": it is one POST of an empty object to
  // the fixed path, with no listing first. The get that follows then prints nothing.
  auto r = cli({"delete", "filestore-configs", "a", "b"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], kFs + "/config/filestore-config");
  EXPECT_EQ(requests[0]["body"], "{}");
  EXPECT_EQ(cli({"get", "filestore-configs"}, "", "p1").out, "");

  sent();
  // "IM" finds images regardless of case, and the bare newline on stdin accepts the offered
  // choice. The DELETE is the second of two requests.
  r = cli({"delete", "filestore-rules", "IM"}, "\n", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["method"], "DELETE");
  EXPECT_EQ(requests[1]["path"], kFs + "/rules/images");
  // Only docs is left now, so it is deleted without a question even though stdin is empty.
  r = cli({"delete", "filestore-rules"}, "", "p1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cli({"get", "filestore-rules"}, "", "p1").out, "");
  // Nothing left: the chooser has nothing to offer and nothing is deleted.
  sent();
  r = cli({"delete", "filestore-rules"}, "", "p1");
  EXPECT_EQ(r.exitCode, 255);
  requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
}

TEST_F(FileStoreProcess, GenerateAndItsFailures) {
  // Each stdin line answers one prompt in order: project, store type, conn, endpoint, bucket. That
  // is why eu ends up under conn and b under bucket in the file checked below.
  auto r = cli({"generate", "filestore-config", "fs.yaml"}, "p1\namazon-s3\neu\nhttp://s3\nb\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Writes to the same file as the previous command, which must append after a "---" line and not
  // overwrite. The blank last answer takes the default prefix "/".
  r = cli({"generate", "filestore-rules", "fs.yaml"}, "p1\nr1\n\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFileText(home_.file("fs.yaml")),
            "api: /v1/config/projects/{project}/file-storage/config/{id}\n"
            "meta:\n  id: filestore-config\n  project: p1\n"
            "spec:\n  bucket: b\n  conn: eu\n  enabled: true\n  endpoint: http://s3\n"
            "  storeType: amazon-s3\ntype: filestore-config\n"
            "---\n"
            "api: /v1/config/projects/{project}/file-storage/rules/{id}\n"
            "meta:\n  id: r1\n  project: p1\n"
            "spec:\n  prefix: /\n  rule:\n    create:\n      rule: allow\n    delete:\n"
            "      rule: allow\n    read:\n      rule: allow\ntype: filestore-rule\n");

  // No file name and two file names are both refused. Usable answers wait on stdin, so a failure
  // cannot come from a prompt running out of input.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"generate", "filestore-rule"}, {"generate", "filestore-config", "a.yaml", "b.yaml"}}) {
    expectFailed(cli(args, "p1\nlocal\nx\n"),
                 "Error: incorrect number of arguments. Use -h to check usage instructions");
  }
  for (const auto& args : std::vector<std::vector<std::string>>{{"get", "filestore-rules"},
                                                                {"delete", "filestore-configs"}}) {
    expectFailed(cli(args), "Error: Project not specified in flag");
  }
  // The argument count is checked before anything is written, so even the first of the two named
  // files is absent.
  EXPECT_FALSE(std::ifstream(home_.file("a.yaml")).good());
  // There was no sent() call earlier in this test, so this covers the successful generate runs as
  // well as the failed commands: none of them contacted the server.
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace vorlane::testing
