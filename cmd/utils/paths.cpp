#include "cmd/utils/paths.h"

#include <cstdlib>

#include "cmd/utils/file/file.h"

namespace vorlane::utils {

std::string GetVorlaneDirectory() {
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.vorlane";
}

std::string getAccountConfigPath() { return GetVorlaneDirectory() + "/accounts.yaml"; }

Result<std::string> GetVorlaneHostsFilePath(const std::string& clusterName) {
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
  if (!st && fs.IsNotExist(st.error())) return fs.MkdirAll(path, 0755);
  return Ok();
}

Status CreateFileIfNotExist(const std::string& path, const std::string& contents) {
  auto& fs = file::File();
  auto st = fs.Stat(path);
  if (!st && fs.IsNotExist(st.error())) return fs.WriteFile(path, contents, 0755);
  return Ok();
}

bool FileExists(const std::string& path) {
  auto& fs = file::File();
  auto st = fs.Stat(path);
  if (!st) return false;  // missing, or not readable: not a usable file
  return !fs.IsDir(*st);
}

}  // namespace vorlane::utils
