// The per-user state directory and the small file helpers built on the file seam.
#pragma once

#include <string>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::utils {

// "$HOME/.vorlane" ("/.vorlane" when HOME is unset or empty).
std::string GetVorlaneDirectory();
// The accounts file inside the state directory.
std::string getAccountConfigPath();
// The hosts file of a cluster; a name holding "/" or NUL, or "." or "..",
// would lead outside the state directory and is refused.
Result<std::string> GetVorlaneHostsFilePath(const std::string& clusterName);

// Creates the directory (and parents, mode 0755) only when it does not exist.
Status CreateDirIfNotExist(const std::string& path);
// Writes contents (mode 0644, less the umask) only when the path does not
// exist; a dangling symbolic link there is an error, never followed.
Status CreateFileIfNotExist(const std::string& path, const std::string& contents);
// True for an existing path that is not a directory.
bool FileExists(const std::string& path);
// Names of the directory's entries that are not directories (a link counts
// as what it is, not what it names), sorted in byte order.
Result<std::vector<std::string>> ListFileNames(const std::string& dir);

}  // namespace vorlane::utils
