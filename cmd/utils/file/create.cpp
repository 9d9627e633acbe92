#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "cmd/utils/file/file.h"

namespace vorlane::file {

Status CreateNewFile(const std::string& path, std::string_view data, uint32_t mode) {
  auto& fs = File();
  // O_EXCL fails on any name already taken, a dangling link included, so the
  // write never lands somewhere a link points; O_NOFOLLOW says so twice.
  auto fd = fs.OpenFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (!fd) {
    if (fd.error().code == EEXIST)
      return Fail(Error("create " + path + ": " + std::strerror(EEXIST) +
                            " (a file or symbolic link is in the way)",
                        EEXIST));
    return Fail(fd.error());
  }
  auto written = fs.Write(*fd, data);
  auto closed = fs.Close(*fd);
  const Error* failed = !written ? &written.error() : !closed ? &closed.error() : nullptr;
  if (failed == nullptr) return Ok();
  // Nobody else can have the file yet: a cut one is not left behind.
  (void)fs.Remove(path);
  return Fail(
      Error(std::string(!written ? "write " : "close ") + path + ": " + std::strerror(failed->code),
            failed->code));
}

}  // namespace vorlane::file
