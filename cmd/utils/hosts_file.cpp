#include "cmd/utils/hosts_file.h"

#include "cmd/utils/file/file.h"

namespace vorlane::utils {

Result<HostsFile> HostsFile::Open(const std::string& path) {
  VORLANE_TRY_ASSIGN(auto text, file::File().ReadFile(path));
  return HostsFile(path, hosts::Hosts::Parse(text));
}

Status HostsFile::Save() const {
  auto& fs = file::File();
  VORLANE_TRY_ASSIGN(auto info, fs.Stat(path_));
  if (info.isDir) return Fail(path_ + " is a directory");
  VORLANE_TRY(file::WriteFileAtomic(path_, hosts_.Text(), info.mode));
  // The new file was created under the umask.
  return fs.Chmod(path_, info.mode);
}

}  // namespace vorlane::utils
