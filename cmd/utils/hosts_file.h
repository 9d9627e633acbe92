// A cluster hosts file, read and written through the file seam. Containers
// bind-mount it, so it is rewritten in place (the same inode) and never
// replaced; each update is one read-modify-write under a lock.
#pragma once

#include <functional>
#include <string>

#include "lib/core/result.h"
#include "lib/hosts/hosts.h"

namespace vorlane::utils {

class HostsFile {
 public:
  // The file must exist, be readable and writable by its owner; it is never
  // created.
  static Result<HostsFile> Open(const std::string& path);

  // Takes the lock (PATH.lock), reads the file as it is now, applies the
  // edit and, when the text changed, saves the current text atomically as
  // PATH.previous (with the file's mode) and writes the new text in place in
  // one write. A file removed in the meantime is not brought back.
  Status Update(const std::function<void(hosts::Hosts&)>& edit) const;

  const std::string& path() const { return path_; }

 private:
  explicit HostsFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Beside the hosts file: the lock every writer takes, and the text before
// the last write, to restore the file from by hand after a crash.
std::string HostsLockPath(const std::string& hostsPath);
std::string HostsPreviousPath(const std::string& hostsPath);

}  // namespace vorlane::utils
