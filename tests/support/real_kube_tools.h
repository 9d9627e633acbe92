// Real helm and kubectl for tests: VORLANE_HELM_REAL and VORLANE_KUBECTL
// name them, else scripts/install-kube-tools.sh's .tools/bin holds them.
// Tests skip without them, unless VORLANE_REQUIRE_REAL_HELM=1 asks them to fail.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/kube_standin.h"
#include "tests/support/process.h"

namespace vorlane::testing {

// "" when absent.
std::string RealHelmPath();
std::string RealKubectlPath();
// The path of real "helm" or "kubectl", or nullopt.
std::optional<std::string> FindRealTool(const std::string& name);
bool RealKubeToolsRequired();

// Real helm and kubectl pointed at a Kubernetes API stand-in: a kubeconfig
// with a token user, and helm's cache, config and data under a scratch dir.
class RealKubeTools {
 public:
  // The stand-in starts with these namespaces and accepts the token "kube-token".
  explicit RealKubeTools(std::vector<std::string> namespaces = {"default", "vorlane"});

  bool available() const { return !helm_.empty() && !kubectl_.empty(); }
  KubeStandin& kube() { return kube_; }
  const std::string& helmPath() const { return helm_; }
  const std::string& kubeconfig() const { return kubeconfig_; }
  const std::string& dir() const { return dir_.path(); }

  // KUBECONFIG and helm's own directories, for a child's environment.
  std::map<std::string, std::string> env() const;
  // Runs real helm or kubectl against the stand-in.
  ProcResult helm(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}) const;
  ProcResult kubectl(const std::vector<std::string>& args, const std::string& input = "") const;

 private:
  ProcResult run(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& input, const std::map<std::string, std::string>& env) const;

  std::string helm_ = RealHelmPath();
  std::string kubectl_ = RealKubectlPath();
  TempDir dir_;
  KubeStandin kube_;
  std::string kubeconfig_;
};

}  // namespace vorlane::testing

// Skips the test unless `present` (fails it when VORLANE_REQUIRE_REAL_HELM=1).
#define VORLANE_REQUIRE_REAL_TOOLS_PRESENT(present)                                        \
  do {                                                                                     \
    if (!(present)) {                                                                      \
      if (::vorlane::testing::RealKubeToolsRequired())                                     \
        FAIL() << "real helm and kubectl are required: run scripts/install-kube-tools.sh"; \
      GTEST_SKIP() << "no real helm and kubectl (scripts/install-kube-tools.sh)";          \
    }                                                                                      \
  } while (0)

// The same for real helm and kubectl beside a stand-in, which must have started.
#define VORLANE_REQUIRE_REAL_KUBE_TOOLS(tools)                       \
  do {                                                               \
    VORLANE_REQUIRE_REAL_TOOLS_PRESENT((tools).available());         \
    ASSERT_TRUE((tools).kube().running()) << (tools).kube().error(); \
  } while (0)
