#include "cmd/modules/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cmd/utils/spec_file.h"

namespace vorlane::modules {

Status createConfigFile(const std::string& prefix, const std::string& name,
                        const std::vector<model::SpecObject>& objects) {
  const std::string path = prefix + "-" + name + ".yaml";
  const std::string text = utils::SpecObjectsToStream(objects);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno), errno);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return Fail("write " + path + ": " + std::strerror(code), code);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return Fail("close " + path + ": " + std::strerror(errno), errno);
  return Ok();
}

}  // namespace vorlane::modules
