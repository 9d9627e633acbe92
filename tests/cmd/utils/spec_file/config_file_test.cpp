// The export file of a directory export: the stream writer's text in
// "<prefix>-<name>.yaml" of the working directory.
#include "cmd/modules/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cmd/utils/spec_file.h"
#include "tests/support/process.h"

namespace vorlane::modules {
namespace {

using testing::ReadFileText;

// createConfigFile takes no directory and writes to the working directory, which belongs to the
// whole process, so the fixture moves it for one test and then back.
class InTempDir : public ::testing::Test {
 protected:
  // saved_ is initialised before the body changes directory, so it holds the original path.
  InTempDir() : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  // This body runs before dir_ is destroyed, so the process has already left the directory by
  // then.
  ~InTempDir() override { std::filesystem::current_path(saved_); }
  testing::TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(InTempDir, WritesTheStreamAndReadsBack) {
  std::vector<model::SpecObject> objects = {
      {"/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules",
       "db-rule",
       {{"project", "p"}, {"dbAlias", "db"}, {"col", "c"}},
       {{"rule", "allow"}}},
      {"/v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules",
       "db-rule",
       {{"project", "p"}, {"dbAlias", "db"}, {"col", "d"}},
       {{"rule", "deny"}}},
  };
  ASSERT_TRUE(createConfigFile("04", "db-rules", objects));
  std::string text = ReadFileText(dir_.file("04-db-rules.yaml"));
  EXPECT_EQ(text, utils::SpecObjectToYaml(objects[0]) + "---\n" +
                      utils::SpecObjectToYaml(objects[1]) + "---\n");
  // The relative name resolves through the changed working directory to the file just written.
  auto back = utils::ReadSpecObjectsFromFile("04-db-rules.yaml");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, objects);

  // An empty list still creates the file, with no separator in it.
  ASSERT_TRUE(createConfigFile("01", "projects", {}));
  EXPECT_EQ(ReadFileText(dir_.file("01-projects.yaml")), "");
  struct stat st {};
  ASSERT_EQ(stat(dir_.file("01-projects.yaml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // exports hold secrets

  // An existing file is replaced whole.
  ASSERT_TRUE(createConfigFile("04", "db-rules", {objects[1]}));
  // The earlier text was longer, so a write without truncation would leave its tail behind.
  EXPECT_EQ(ReadFileText(dir_.file("04-db-rules.yaml")),
            utils::SpecObjectToYaml(objects[1]) + "---\n");

  // A directory already holds the target name, so the write cannot succeed and the failure has to
  // reach the caller.
  std::filesystem::create_directory(dir_.file("05-x.yaml"));
  EXPECT_FALSE(createConfigFile("05", "x", objects));
}

}  // namespace
}  // namespace vorlane::modules
