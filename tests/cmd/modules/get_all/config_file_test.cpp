// An export file is written whole or not at all: a disk that fills up half-way leaves the
// earlier complete file.
#include "cmd/modules/config_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "cmd/utils/file/file.h"
#include "tests/support/forwarding_file.h"
#include "tests/support/process.h"

namespace vorlane::testing {
namespace {

// The real seam, except that every write stops half-way with "no space left".
class FullDisk final : public ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;
  Result<size_t> Write(int fd, std::string_view data) override {
    (void)next_.Write(fd, data.substr(0, data.size() / 2));
    return Fail(Error("write " + std::to_string(fd) + ": No space left on device", ENOSPC));
  }
};

TEST(ConfigFile, AFullDiskLeavesTheEarlierFileAndNamesIt) {
  TempDir dir;
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::vector<model::SpecObject> objects(20);
  for (auto& o : objects) o.Spec = {{"connection", std::string(500, 'c')}};
  ASSERT_TRUE(modules::createConfigFile("03", "db-configs", objects));
  const std::string earlier = ReadFileText("03-db-configs.yaml");
  EXPECT_EQ(std::filesystem::status("03-db-configs.yaml").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  objects.resize(40);
  auto real = file::SetFile(nullptr);
  file::SetFile(std::make_unique<FullDisk>(*real));
  auto st = modules::createConfigFile("03", "db-configs", objects);
  file::SetFile(std::move(real));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "write 03-db-configs.yaml: No space left on device");
  EXPECT_EQ(ReadFileText("03-db-configs.yaml"), earlier);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
}

}  // namespace
}  // namespace vorlane::testing
