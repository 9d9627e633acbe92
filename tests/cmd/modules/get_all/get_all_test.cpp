// `get all` as a user runs it: the real binary, stand-in servers, real directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cmd/utils/spec_file.h"
#include "tests/cmd/modules/get_all/load_project.h"
#include "tests/support/cli_session.h"

namespace vorlane::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The export's files and the type name each one carries.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"01-projects.yaml", "project"},
    {"02-secrets.yaml", "secret"},
    {"03-db-configs.yaml", "db-config"},
    {"04-db-rules.yaml", "db-rules"},
    {"05-db-schemas.yaml", "db-schema"},
    {"06-db-prepared-query.yaml", "db-prepared-query"},
    {"07-filestore-config.yaml", "filestore-configs"},
    {"08-filestore-rules.yaml", "filestore-rule"},
    {"09-eventing-configs.yaml", "eventing-config"},
    {"10-eventing-triggers.yaml", "eventing-triggers"},
    {"11-eventing-rules.yaml", "eventing-rule"},
    {"12-eventing-schemas.yaml", "eventing-schema"},
    {"13-remote-services.yaml", "remote-services"},
    {"14-services.yaml", "service"},
    {"15-service-routes.yaml", "service-route"},
    {"16-ingress-global.yaml", "ingress-global"},
    {"17-ingress-routes.yaml", "ingress-routes"},
    {"18-auth-providers.yaml", "auth-providers"},
    {"19-letsencrypt.yaml", "letsencrypt"},
};

// Returns names as a set because directory iteration has no fixed order. Comparing whole sets also
// catches leftovers such as temporary files. A missing directory throws, which fails the test.
std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Builds the expected listing when an export stopped after n steps, relying on kFiles being in
// export order: 4 gives 01-projects.yaml to 04-db-rules.yaml. n must not exceed the size of
// kFiles, since the index is unchecked.
std::set<std::string> firstFiles(size_t n) {
  std::set<std::string> out;
  for (size_t i = 0; i < n; ++i) out.insert(kFiles[i].first);
  return out;
}

// Round trip: export from a loaded server, apply the files to a second, fresh server, export again
// and compare the two directories byte for byte. Anything the export drops on the way out would be
// missing from both sides, so the counts in the middle check the first export against what was
// loaded.
TEST(GetAll, ExportsNineteenFilesThatApplyBackIdentically) {
  CliSession source;
  ASSERT_EQ(source.problem(), "");
  loadProject(source.server(), 3);
  // The relative argument is resolved in the session's home directory, and none of its three
  // levels exists yet, so the command has to create them all.
  const std::string first = source.home().file("export/of/p1");
  auto exported = source.run({"get", "all", "export/of/p1", "--project", "p1"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(exported.out, "");
  // Fatal, because the loop below opens each of these files by name.
  ASSERT_EQ(filesIn(first), firstFiles(19));

  for (const auto& [name, type] : kFiles) {
    SCOPED_TRACE(name);
    // Secrets and connection strings inside: for the owner only.
    EXPECT_EQ(fs::status(first + "/" + name).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // Reads with the program's own parser, the same object form that apply works from. The
    // non-empty check keeps the loop over objects from passing without testing anything.
    auto objects = utils::ReadSpecObjectsFromFile(first + "/" + name);
    ASSERT_TRUE(objects) << objects.error().message;
    EXPECT_FALSE(objects->empty());
    for (const auto& o : *objects) {
      EXPECT_EQ(o.Type, type);
      EXPECT_EQ(o.Meta.at("project"), "p1");
    }
  }
  // Both versions of every service; route sets whole; internal collections left out.
  EXPECT_EQ(utils::ReadSpecObjectsFromFile(first + "/14-services.yaml")->size(), 6u);
  auto routes = utils::ReadSpecObjectsFromFile(first + "/15-service-routes.yaml");
  // Three route sets were loaded, each holding two routes (ports 80 and 81). An export that split
  // them would give six objects here.
  ASSERT_EQ(routes->size(), 3u);
  EXPECT_EQ((*routes)[0].Spec["routes"].size(), 2u);
  EXPECT_EQ(utils::ReadSpecObjectsFromFile(first + "/04-db-rules.yaml")->size(), 3u);
  EXPECT_EQ(utils::ReadSpecObjectsFromFile(first + "/05-db-schemas.yaml")->size(), 3u);

  // A second session has its own server and home, so whatever the second export finds can only
  // have come from the applied files.
  CliSession target;
  ASSERT_EQ(target.problem(), "");
  // Apply is given the directory and not a single file, so it takes in the whole export in one
  // run.
  auto applied = target.run({"apply", "--force", "--file", first});
  ASSERT_EQ(applied.exitCode, 0) << applied.out << applied.err;
  auto again = target.run({"get", "all", "second", "--project", "p1"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const std::string second = target.home().file("second");
  ASSERT_EQ(filesIn(second), firstFiles(19));
  // Comparing text and not parsed objects also pins the order of objects and keys, so exporting
  // the same state twice gives no differences.
  for (const auto& [name, type] : kFiles)
    EXPECT_EQ(ReadFileText(second + "/" + name), ReadFileText(first + "/" + name)) << name;
}

TEST(GetAll, FailureAtTheFifthStepLeavesFourFiles) {
  CliSession session;
  ASSERT_EQ(session.problem(), "");
  loadProject(session.server(), 1);
  // Makes the listing behind 05-db-schemas.yaml fail with status 500. The four files before it
  // stay, and neither the fifth nor a later one is created.
  ASSERT_TRUE(
      session.server().fail({{"method", "GET"},
                             {"path", "/v1/config/projects/p1/database/collections/schema/mutate"},
                             {"status", 500},
                             {"body", R"({"error": "schemas are unavailable"})"}}));
  auto got = session.run({"get", "all", "out", "--project", "p1"});
  EXPECT_EQ(got.exitCode, 255);
  EXPECT_NE(got.err.find("Error: "), std::string::npos) << got.err;
  EXPECT_EQ(filesIn(session.home().file("out")), firstFiles(4));
}

TEST(GetAll, AWrongShapedReplyFailsTheStepInsteadOfWritingAnEmptyFile) {
  CliSession session;
  ASSERT_EQ(session.problem(), "");
  loadProject(session.server(), 1);
  // The status is 200, but "result" is an object where a list is expected. Secrets are the second
  // step, so only 01-projects.yaml may exist afterwards; treating the reply as an empty list would
  // hide the loss of the secrets.
  ASSERT_TRUE(session.server().fail({{"method", "GET"},
                                     {"path", "/v1/runner/p1/secrets"},
                                     {"status", 200},
                                     {"body", R"({"result": {"id": "s1"}})"}}));
  auto got = session.run({"get", "all", "out", "--project", "p1"});
  EXPECT_EQ(got.exitCode, 255);
  EXPECT_NE(got.err.find("member \"result\" is not a list"), std::string::npos) << got.err;
  EXPECT_EQ(filesIn(session.home().file("out")), firstFiles(1));
}

TEST(GetAll, AnEmptyProjectGivesEmptyFilesAndExistingFilesAreReplaced) {
  CliSession session;
  ASSERT_EQ(session.problem(), "");
  const std::string dir = session.home().file("out");
  // The directory exists beforehand with one file that the export also writes and one that it does
  // not.
  fs::create_directories(dir);
  WriteFileText(dir + "/02-secrets.yaml", "stale\n");
  WriteFileText(dir + "/notes.txt", "kept\n");
  // The project comes from the PROJECT environment variable here and not from the flag. Nothing
  // was loaded under the name "empty", so each listing is empty yet still produces its file.
  auto got = session.run({"get", "all", dir}, "", {{"PROJECT", "empty"}});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  auto files = firstFiles(19);
  files.insert("notes.txt");
  EXPECT_EQ(filesIn(dir), files);
  // For 02-secrets.yaml this shows that the old "stale" text was replaced and not kept or appended
  // to.
  for (const auto& [name, type] : kFiles) EXPECT_EQ(ReadFileText(dir + "/" + name), "") << name;
  EXPECT_EQ(ReadFileText(dir + "/notes.txt"), "kept\n");
}

TEST(GetAll, MissingProjectOrDirectoryFailsAndCreatesNothing) {
  CliSession session;
  ASSERT_EQ(session.problem(), "");
  // Taken before either refused run, so the comparison after them also shows that no "out"
  // directory was created.
  auto before = filesIn(session.home().path());
  auto noDir = session.run({"get", "all", "--project", "p1"});
  EXPECT_EQ(noDir.exitCode, 255);
  // The spelling "arguement" is part of the message the program prints, so both must change
  // together.
  EXPECT_NE(noDir.err.find("Error: Directory not specified as an arguement to store config files"),
            std::string::npos)
      << noDir.err;
  auto noProject = session.run({"get", "all", "out"});
  EXPECT_EQ(noProject.exitCode, 255);
  EXPECT_NE(noProject.err.find("Error: Project not specified in flag"), std::string::npos);
  EXPECT_EQ(filesIn(session.home().path()), before);

  // A file in the way of the directory.
  WriteFileText(session.home().file("blocked"), "");
  // "blocked" is a regular file, so the directory "blocked/sub" cannot be created under it.
  auto blocked = session.run({"get", "all", "blocked/sub", "--project", "p1"});
  EXPECT_EQ(blocked.exitCode, 255);
  EXPECT_NE(blocked.err.find("Error: "), std::string::npos);
}

}  // namespace
}  // namespace vorlane::testing
