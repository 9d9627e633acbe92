// A cluster hosts file, read through the file seam, edited in memory and
// written back in one step.
#pragma once

#include <string>

#include "lib/core/result.h"
#include "lib/hosts/hosts.h"

namespace vorlane::utils {

class HostsFile {
 public:
  // The file must exist; it is never created.
  static Result<HostsFile> Open(const std::string& path);

  hosts::Hosts& Edit() { return hosts_; }
  const hosts::Hosts& Contents() const { return hosts_; }
  // Replaces the file atomically with the edited text, keeping its mode; a
  // file removed in the meantime is not brought back.
  Status Save() const;

 private:
  HostsFile(std::string path, hosts::Hosts hosts)
      : path_(std::move(path)), hosts_(std::move(hosts)) {}
  std::string path_;
  hosts::Hosts hosts_;
};

}  // namespace vorlane::utils
