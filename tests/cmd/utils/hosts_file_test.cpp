#include "cmd/utils/hosts_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "tests/support/forwarding_file.h"
#include "tests/support/process.h"

namespace vorlane::utils {
namespace {

namespace fs = std::filesystem;

ino_t inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

Status assign(const HostsFile& file, const std::string& address, const std::string& name) {
  return file.Update([&](hosts::Hosts& h) { h.Assign(address, name); });
}

// Containers bind-mount the file: it is written in place, so the inode they
// hold sees the new text, and the text before goes to a copy with its mode.
TEST(HostsFile, WrittenInPlaceWithACopyOfThePreviousText) {
  testing::TempDir dir;
  const std::string path = dir.file("hosts");
  mode_t old = umask(022);
  for (unsigned mode : {0600u, 0644u, 0664u, 0666u}) {
    testing::WriteFileText(path, "# c\n10.0.0.1 a\n");
    fs::permissions(path, fs::perms(mode));
    ino_t before = inode(path);
    auto file = HostsFile::Open(path);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(assign(*file, "10.0.0.2", "a"));
    EXPECT_EQ(testing::ReadFileText(path), "# c\n10.0.0.2 a\n");
    EXPECT_EQ(inode(path), before);
    EXPECT_EQ(static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all), mode);
    EXPECT_EQ(testing::ReadFileText(path + ".previous"), "# c\n10.0.0.1 a\n");
    EXPECT_EQ(static_cast<unsigned>(fs::status(path + ".previous").permissions() & fs::perms::all),
              mode);
    // A shorter text leaves nothing of the longer one behind.
    ASSERT_TRUE(file->Update([](hosts::Hosts& h) { h.Remove("a"); }));
    EXPECT_EQ(testing::ReadFileText(path), "# c\n");
    EXPECT_EQ(testing::ReadFileText(path + ".previous"), "# c\n10.0.0.2 a\n");
  }
  umask(old);
  // No temporary copy is left beside it, and an unchanged text is not written.
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"hosts", "hosts.lock", "hosts.previous"}));
  auto file = HostsFile::Open(path);
  ASSERT_TRUE(file);
  fs::remove(path + ".previous");
  ASSERT_TRUE(file->Update([](hosts::Hosts&) {}));
  EXPECT_FALSE(fs::exists(path + ".previous"));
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
  EXPECT_FALSE(assign(*file, "10.0.0.2", "b"));
  EXPECT_FALSE(fs::exists(path));
}

// Each update reads the file anew under the lock: what another writer or the
// user put there after Open stays.
TEST(HostsFile, EachUpdateReadsTheFileAsItIsNow) {
  testing::TempDir dir;
  const std::string path = dir.file("hosts");
  testing::WriteFileText(path, "10.0.0.1 a\n");
  auto file = HostsFile::Open(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(assign(*file, "10.0.0.2", "b"));
  testing::WriteFileText(path, testing::ReadFileText(path) + "10.0.0.7 mine # by hand\n");
  ASSERT_TRUE(assign(*file, "10.0.0.3", "c"));
  EXPECT_EQ(testing::ReadFileText(path),
            "10.0.0.1 a\n10.0.0.2 b\n10.0.0.7 mine # by hand\n"
            "10.0.0.3 c\n");
}

// The owner took the write bit away: refused as editors do, even for root.
TEST(HostsFile, ReadOnlyFileIsRefused) {
  testing::TempDir dir;
  const std::string path = dir.file("hosts");
  testing::WriteFileText(path, "10.0.0.1 a\n");
  fs::permissions(path, fs::perms(0444));
  auto opened = HostsFile::Open(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "the hosts file " + path +
                                        " is read-only (mode 0444); make it writable (chmod u+w) "
                                        "to let start update it");
  fs::permissions(path, fs::perms(0644));
  auto file = HostsFile::Open(path);
  ASSERT_TRUE(file);
  fs::permissions(path, fs::perms(0440));
  auto s = assign(*file, "10.0.0.2", "b");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message.find("read-only (mode 0440)"), std::string::npos);
  EXPECT_EQ(testing::ReadFileText(path), "10.0.0.1 a\n");
}

// Copies that killed writers left (of the file or of its previous-text copy)
// go under the lock; one of a writer still running stays.
TEST(HostsFile, StaleTemporaryCopiesAreRemoved) {
  testing::TempDir dir;
  const std::string path = dir.file("hosts");
  testing::WriteFileText(path, "10.0.0.1 a\n");
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
  for (const std::string& name : {"hosts.tmp-" + dead + "-0", "hosts.previous.tmp-" + dead + "-3",
                                  "hosts.tmp-" + alive + "-9"})
    testing::WriteFileText(dir.file(name), "10.0.0.1 a\n");
  auto file = HostsFile::Open(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(assign(*file, "10.0.0.2", "b"));
  EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"hosts", "hosts.lock", "hosts.previous",
                                                        "hosts.tmp-" + alive + "-9"}));
}

// Dies in the middle of writing the hosts file: one page of the new text
// reaches the file, as when a kill lands inside a long write.
class DiesMidWrite final : public testing::ForwardingFile {
 public:
  DiesMidWrite(file::fileInterface& next, std::string path)
      : ForwardingFile(next), path_(std::move(path)) {}
  Result<size_t> Write(int fd, std::string_view data) override {
    if (fs::read_symlink("/proc/self/fd/" + std::to_string(fd)) == path_) {
      (void)next_.Write(fd, data.substr(0, 4096));
      ::raise(SIGKILL);
    }
    return next_.Write(fd, data);
  }

 private:
  std::string path_;
};

// A writer killed inside its one write leaves a mix of both texts when the
// text spans several pages; the next update starts from the text it replaced.
TEST(HostsFile, TextCutByAKilledWriterIsRestoredFromTheCopy) {
  testing::TempDir dir;
  const std::string path = dir.file("hosts");
  std::string old = "# mine\n";
  for (int i = 0; i < 2000; ++i) old += "10.1.0.1 n" + std::to_string(i) + ".example\n";
  testing::WriteFileText(path, old);
  auto file = HostsFile::Open(path);
  ASSERT_TRUE(file);

  pid_t child = fork();
  if (child == 0) {
    auto real = file::SetFile(nullptr);
    file::SetFile(std::make_unique<DiesMidWrite>(*real, path));
    (void)file->Update([](hosts::Hosts& h) { h.Remove("n0.example"); });
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string torn = testing::ReadFileText(path);
  ASSERT_NE(torn, old);
  ASSERT_EQ(testing::ReadFileText(path + ".previous"), old);

  ASSERT_TRUE(assign(*file, "10.0.0.9", "new.example"));
  EXPECT_EQ(testing::ReadFileText(path), old + "10.0.0.9 new.example\n");
  // A finished write is kept as it is, the user's later lines with it.
  testing::WriteFileText(path, testing::ReadFileText(path) + "10.0.0.8 later\n");
  ASSERT_TRUE(assign(*file, "10.0.0.9", "more.example"));
  EXPECT_EQ(testing::ReadFileText(path),
            old + "10.0.0.9 new.example more.example\n10.0.0.8 later\n");
}

}  // namespace
}  // namespace vorlane::utils
