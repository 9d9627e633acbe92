#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "cmd/utils/helm/helm.h"

namespace vorlane::utils {

namespace {

constexpr std::string_view kPrefix = "vorlane-helm-";
// A directory this young is spared by the sweep: its maker may not hold its
// lock yet.
constexpr time_t kSweepMinAge = 60;

// A TMPDIR holding a comma gives way to /tmp, as it always has: helm splits
// path lists such as --values at commas.
std::string tempRoot() {
  const char* env = std::getenv("TMPDIR");
  std::string root = env && *env ? env : "/tmp";
  if (root.find(',') != std::string::npos) root = "/tmp";
  return root;
}

// Removes the private directories of runs that were killed before they
// could: each live one is locked by its maker, and the lock goes with the
// process however it ends.
void sweepLeftovers(const std::string& root) {
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return;
  const time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(kPrefix)) continue;
    int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && now - st.st_mtime >= kSweepMinAge &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ec;
      std::filesystem::remove_all(root + "/" + e->d_name, ec);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

Result<std::shared_ptr<PrivateDir>> PrivateDir::Make() {
  std::string root = tempRoot();
  sweepLeftovers(root);
  std::string tmpl = root + "/" + std::string(kPrefix) + "XXXXXX";
  int fd = -1;
  if (::mkdtemp(tmpl.data()) == nullptr ||
      (fd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0 ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    return Fail(
        "unable to create a private temporary directory in " + root + ": " + std::strerror(err),
        err);
  }
  return std::shared_ptr<PrivateDir>(new PrivateDir(std::move(tmpl), fd));
}

PrivateDir::PrivateDir(std::string path, int lockFd)
    : path_(std::move(path)), lockFd_(lockFd), cleanUp_([this] { remove(); }) {}

PrivateDir::~PrivateDir() {
  remove();
  ::close(lockFd_);
}

void PrivateDir::remove() const {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vorlane::utils
