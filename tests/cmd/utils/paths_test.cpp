/*
 * Tests where the state directory and its files lie, and what the helpers that create files and
 * directories do with things already there. The first test changes HOME between calls and expects
 * the next path to follow, so the directory must be worked out anew and not remembered. The create
 * test works inside a temporary directory.
 */
#include "cmd/utils/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/scoped_env.h"

namespace vorlane::utils {
namespace {

class PathsTest : public ::testing::Test {
 protected:
  testing::ScopedEnv home_{"HOME"};
};

TEST_F(PathsTest, StateDirectoryAndFiles) {
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(GetVorlaneDirectory(), "/home/u/.vorlane");
  EXPECT_EQ(getAccountConfigPath(), "/home/u/.vorlane/accounts.yaml");
  // The name default maps to the state directory itself, while c1 gets a subdirectory of its own.
  EXPECT_EQ(*GetVorlaneHostsFilePath("default"), "/home/u/.vorlane/hosts");
  EXPECT_EQ(*GetVorlaneHostsFilePath("c1"), "/home/u/.vorlane/c1/hosts");
  // Without HOME (empty or unset) the password database names the home directory.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const std::string fromDatabase = std::string(entry->pw_dir) + "/.vorlane";
  setenv("HOME", "", 1);
  EXPECT_EQ(GetVorlaneDirectory(), fromDatabase);
  unsetenv("HOME");
  EXPECT_EQ(GetVorlaneDirectory(), fromDatabase);
}

TEST_F(PathsTest, ClusterNamesThatLeaveTheStateDirectoryAreRefused) {
  // The explicit length 3 keeps the zero byte inside the last name; without it the string would be
  // just "a".
  for (const std::string& bad :
       std::vector<std::string>{"..", ".", "", "a/b", "../x", std::string("a\0b", 3)}) {
    auto r = GetVorlaneHostsFilePath(bad);
    EXPECT_FALSE(r.has_value()) << bad;
    if (!r) {
      EXPECT_NE(r.error().message.find("invalid cluster name"), std::string::npos);
    }
  }
  EXPECT_TRUE(GetVorlaneHostsFilePath("my-cluster.1").has_value());
}

TEST_F(PathsTest, CreateHelpersOnlyCreateWhatIsMissing) {
  testing::TempDir dir;
  const std::string file = dir.file("f");
  testing::WriteFileText(file, "old");
  ASSERT_TRUE(CreateDirIfNotExist(file));  // an existing plain file counts as success
  EXPECT_TRUE(FileExists(file));
  // Succeeds without writing, so the old text must survive.
  ASSERT_TRUE(CreateFileIfNotExist(file, "new"));
  EXPECT_EQ(testing::ReadFileText(file), "old");
  // The parent directory is missing and is not made on the way, so the call fails.
  EXPECT_FALSE(CreateFileIfNotExist(dir.file("missing/f"), "x"));

  const std::string nested = dir.file("a/b/c");
  ASSERT_TRUE(CreateDirIfNotExist(nested));
  struct stat st {};
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A directory does not count as an existing file.
  EXPECT_FALSE(FileExists(nested));
  EXPECT_FALSE(FileExists(dir.file("nothing")));

  ASSERT_TRUE(CreateFileIfNotExist(dir.file("Dockerfile"), "FROM x\n"));
  ASSERT_EQ(stat(dir.file("Dockerfile").c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0644u & ~[] {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the expected mode is 0644, with 077 it is 0600.
        mode_t m = umask(0);
        umask(m);
        return m;
      }());

  // A dangling link in the way fails; what it points at is not created.
  const std::string link = dir.file("Dockerfile.link");
  ASSERT_EQ(symlink(dir.file("target").c_str(), link.c_str()), 0);
  EXPECT_FALSE(CreateFileIfNotExist(link, "FROM x\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("target")));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace vorlane::utils
