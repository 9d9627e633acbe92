#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cmd/utils/helm/helm.h"

namespace vorlane::utils {

namespace {

// helm splits a --values argument at commas, so the directory must hold none.
std::string tempRoot() {
  const char* env = std::getenv("TMPDIR");
  std::string root = env && *env ? env : "/tmp";
  if (root.find(',') != std::string::npos) root = "/tmp";
  return root;
}

}  // namespace

Result<std::shared_ptr<PrivateDir>> PrivateDir::Make() {
  std::string tmpl = tempRoot() + "/vorlane-helm-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) {
    int err = errno;
    return Fail("unable to create a private temporary directory in " + tempRoot() + ": " +
                    std::strerror(err),
                err);
  }
  return std::shared_ptr<PrivateDir>(new PrivateDir(std::move(tmpl)));
}

PrivateDir::~PrivateDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vorlane::utils
