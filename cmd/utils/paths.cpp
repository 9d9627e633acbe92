/*
 * Builds the paths of the per-user state directory and offers small file helpers. The path
 * functions all start from one home directory lookup and touch no files. The creating helpers go
 * through the file seam, while the listing reads the directory with system calls.
 */
#include "cmd/utils/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cmd/utils/file/file.h"
#include "cmd/utils/log.h"

namespace vorlane::utils {

namespace {

// HOME, else the home directory the password database gives this user (HOME is often unset
// under service managers and in minimal containers).
std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset.
  if (home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid());
      entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
    return entry->pw_dir;
  }
  // Reported once per process, since each path built would otherwise repeat it. Callers still get
  // "", which makes the state directory "/.vorlane".
  static bool told = false;
  if (!told) {
    told = true;
    LogError(
        "cannot find the home directory: HOME is not set and the password database has no "
        "home for user id " +
        std::to_string(::getuid()) + "; set HOME");
  }
  return "";
}

}  // namespace

std::string GetVorlaneDirectory() { return homeDirectory() + "/.vorlane"; }

std::string getAccountConfigPath() { return GetVorlaneDirectory() + "/accounts.yaml"; }

Result<std::string> GetVorlaneHostsFilePath(const std::string& clusterName) {
  // The default cluster's file sits directly in the state directory; a cluster "dev" gets
  // dev/hosts below it.
  if (clusterName == "default") return GetVorlaneDirectory() + "/hosts";
  if (clusterName.empty() || clusterName == "." || clusterName == ".." ||
      clusterName.find('/') != std::string::npos || clusterName.find('\0') != std::string::npos)
    return Fail("invalid cluster name (" + clusterName +
                "): it must not be empty, \".\" or \"..\", or hold \"/\"");
  return GetVorlaneDirectory() + "/" + clusterName + "/hosts";
}

Status CreateDirIfNotExist(const std::string& path) {
  auto& fs = file::File();
  auto st = fs.Stat(path);
  // Ok does not prove that a directory is there: an existing path of another kind also returns Ok.
  if (!st && fs.IsNotExist(st.error())) return fs.MkdirAll(path, 0755);
  return Ok();
}

Status CreateFileIfNotExist(const std::string& path, const std::string& contents) {
  auto& fs = file::File();
  auto st = fs.Stat(path);
  if (!st && fs.IsNotExist(st.error())) return file::CreateNewFile(path, contents, 0644);
  return Ok();
}

bool FileExists(const std::string& path) {
  auto& fs = file::File();
  auto st = fs.Stat(path);
  if (!st) return false;  // missing, or not readable: not a usable file
  return !fs.IsDir(*st);
}

Result<std::vector<std::string>> ListFileNames(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return Fail(std::strerror(errno), errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // cleared first.
  errno = 0;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(std::move(name));
  }
  // Saved before closedir, which may change errno.
  int code = errno;
  closedir(d);
  if (code != 0) return Fail(std::strerror(code), code);
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  for (auto& name : names) {
    struct stat st {};
    // An entry that lstat cannot examine, such as one just removed, stays in the list.
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    files.push_back(std::move(name));
  }
  return files;
}

}  // namespace vorlane::utils
