/*
 * Turns a program name into the path of an executable regular file, trying a name with a slash as
 * it stands and others in each PATH directory in order.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "lib/process/process.h"

namespace vorlane::process {

namespace {

// Directories usually carry execute permission too, hence the regular file test.
bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> FindProgram(const std::string& name) {
  if (name.empty()) return Fail("no program given", EINVAL);
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return Fail("program \"" + name + "\" is not installed (no executable file at that path)",
                ENOENT);
  }
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // Equality lets a trailing empty entry count: for "/bin:" the second round starts at 5, the
  // size, and tries the working directory.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry means the working directory, as for a shell.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return Fail("program \"" + name + "\" is not installed (not found in PATH)", ENOENT);
}

}  // namespace vorlane::process
