#include "cmd/utils/held_text.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorlane::utils {

namespace {

// Kept in memory below this; written out in pieces of about this size.
constexpr size_t kHoldInMemory = 1 << 20;

Error stdoutError(int code) {
  return Error(std::string("cannot write to standard output") +
                   (code != 0 ? std::string(": ") + std::strerror(code) : std::string()),
               code);
}

std::string tempDir() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// An unnamed file, gone when closed; unlinked at once where O_TMPFILE is not supported.
Result<int> openScratch() {
  const std::string dir = tempDir();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/vorlane-cli-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return Fail(Error("unable to hold the listing in " + dir + ": " + std::strerror(errno), errno));
  }
  ::unlink(name.c_str());
  return fd;
}

// One write may take only part of the data, so the loop drops what was taken and goes on with the
// rest.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Copies the scratch file to standard output, in the kernel where it can.
Status copyToStdout(int fd) {
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0) return Fail(Error(std::string("lseek: ") + std::strerror(errno), errno));
  off_t at = 0;
  while (at < size) {
    // sendfile reads from at and advances it, ignoring the file offset that lseek left at the end.
    // It may send less than asked, hence the loop.
    ssize_t n = ::sendfile(STDOUT_FILENO, fd, &at, static_cast<size_t>(size - at));
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // at still counts what was sent, so the loop below goes on from the same byte.
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) break;  // read and write below
    return Fail(stdoutError(n < 0 ? errno : EIO));
  }
  std::string block(kHoldInMemory, '\0');
  while (at < size) {
    ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(Error(std::string("read: ") + std::strerror(n < 0 ? errno : EIO)));
    if (!writeAll(STDOUT_FILENO, std::string_view(block.data(), static_cast<size_t>(n))))
      return Fail(stdoutError(errno));
    at += n;
  }
  return Ok();
}

}  // namespace

HeldText::~HeldText() {
  if (fd_ >= 0) ::close(fd_);
}

Status HeldText::Settle() {
  if (tail_.size() < kHoldInMemory) return Ok();
  return spill();
}

Status HeldText::Add(std::string_view text) {
  if (tail_.size() + text.size() < kHoldInMemory) {
    tail_.append(text);
    return Ok();
  }
  if (!tail_.empty()) VORLANE_TRY(spill());
  return spill(text);
}

Status HeldText::spill() {
  VORLANE_TRY(spill(tail_));
  tail_.clear();
  return Ok();
}

Status HeldText::spill(std::string_view text) {
  if (fd_ < 0) {
    VORLANE_TRY_ASSIGN(fd_, openScratch());
  }
  spilled_ = true;
  if (!writeAll(fd_, text)) {
    int code = errno;
    return Fail(
        Error("unable to hold the listing in " + tempDir() + ": " + std::strerror(code), code));
  }
  return Ok();
}

Status HeldText::WriteToStdout() {
  // Cleared so that a failure that sets no errno is not reported with an older reason.
  errno = 0;
  // Text already buffered in stdout must leave first: the scratch file is copied straight to the
  // descriptor and would overtake it.
  if (std::fflush(stdout) != 0) return Fail(stdoutError(errno));
  if (spilled_) {
    VORLANE_TRY(copyToStdout(fd_));
    ::close(fd_);
    // Keeps the destructor from closing the descriptor again and lets a later spill open a new
    // file.
    fd_ = -1;
    spilled_ = false;
  }
  if (!tail_.empty()) {
    errno = 0;
    const size_t size = tail_.size();
    size_t n = std::fwrite(tail_.data(), 1, size, stdout);
    tail_.clear();
    if (n != size) return Fail(stdoutError(errno));
  }
  errno = 0;
  if (std::fflush(stdout) != 0) return Fail(stdoutError(errno));
  return Ok();
}

}  // namespace vorlane::utils
