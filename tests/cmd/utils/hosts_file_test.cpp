#include "cmd/utils/hosts_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/process.h"

namespace vorlane::utils {
namespace {

namespace fs = std::filesystem;

TEST(HostsFile, SavedInOneStepKeepingTheMode) {
  testing::TempDir dir;
  const std::string path = dir.file("hosts");
  mode_t old = umask(022);
  for (unsigned mode : {0600u, 0644u, 0664u, 0666u}) {
    testing::WriteFileText(path, "# c\n10.0.0.1 a\n");
    fs::permissions(path, fs::perms(mode));
    auto file = HostsFile::Open(path);
    ASSERT_TRUE(file) << file.error().message;
    file->Edit().Assign("10.0.0.2", "a");
    ASSERT_TRUE(file->Save());
    EXPECT_EQ(testing::ReadFileText(path), "# c\n10.0.0.2 a\n");
    EXPECT_EQ(static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all), mode);
  }
  umask(old);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(HostsFile, NeverCreated) {
  testing::TempDir dir;
  const std::string path = dir.file("hosts");
  EXPECT_FALSE(HostsFile::Open(path));
  EXPECT_FALSE(HostsFile::Open(dir.path()));

  testing::WriteFileText(path, "10.0.0.1 a\n");
  auto file = HostsFile::Open(path);
  ASSERT_TRUE(file);
  fs::remove(path);
  EXPECT_FALSE(file->Save());
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace vorlane::utils
