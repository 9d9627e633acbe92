#include "tests/support/real_kube_tools.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vorlane::testing {

namespace {

// A variable that is set and not empty decides alone: when its path is not executable the result
// is "", with no fallback to the tools directory.
std::string found(const char* variable, const char* name) {
  if (const char* v = std::getenv(variable); v && *v) return access(v, X_OK) == 0 ? v : "";
  std::string path = std::string(VORLANE_SOURCE_DIR) + "/.tools/bin/" + name;
  return access(path.c_str(), X_OK) == 0 ? path : "";
}

}  // namespace

std::string RealHelmPath() { return found("VORLANE_HELM_REAL", "helm"); }
std::string RealKubectlPath() { return found("VORLANE_KUBECTL", "kubectl"); }

std::optional<std::string> FindRealTool(const std::string& name) {
  std::string path = name == "helm" ? RealHelmPath() : name == "kubectl" ? RealKubectlPath() : "";
  return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

bool RealKubeToolsRequired() {
  const char* v = std::getenv("VORLANE_REQUIRE_REAL_HELM");
  // Just the exact value "1" counts; "true" or an empty value leaves the tools optional.
  return v && std::string(v) == "1";
}

RealKubeTools::RealKubeTools(std::vector<std::string> namespaces) {
  // The same token goes into the kubeconfig below, and the two must stay equal for the tools'
  // requests to be accepted.
  kube_.script({{"auth", {{"token", "kube-token"}}}, {"namespaces", namespaces}});
  kubeconfig_ = dir_.file("kubeconfig");
  WriteFileText(kubeconfig_, KubeconfigText(kube_.url(), "certificate-authority: " + kube_.caFile(),
                                            "{token: kube-token}"));
}

std::map<std::string, std::string> RealKubeTools::env() const {
  return {{"KUBECONFIG", kubeconfig_},
          {"HELM_CACHE_HOME", dir_.file("helm/cache")},
          {"HELM_CONFIG_HOME", dir_.file("helm/config")},
          {"HELM_DATA_HOME", dir_.file("helm/data")}};
}

ProcResult RealKubeTools::run(const std::string& exe, const std::vector<std::string>& args,
                              const std::string& input,
                              const std::map<std::string, std::string>& extra) const {
  ProcOptions o;
  o.env = env();
  // kubectl keeps its discovery cache under HOME.
  o.env["HOME"] = dir_.path();
  o.unsetEnv = {"HELM_NAMESPACE", "HELM_KUBECONTEXT",   "HELM_DRIVER", "HELM_DEBUG",
                "HELM_KUBETOKEN", "HELM_KUBEAPISERVER", "HTTPS_PROXY", "https_proxy"};
  // An override also takes its name off unsetEnv, so a test can pass HELM_DRIVER, for example,
  // although it is otherwise removed from the child.
  for (const auto& [k, v] : extra) {
    o.env[k] = v;
    std::erase(o.unsetEnv, k);
  }
  o.input = input;
  o.cwd = dir_.path();
  o.timeout = std::chrono::seconds(60);
  return RunProcess(exe, args, o);
}

ProcResult RealKubeTools::helm(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& extra) const {
  return run(helm_, args, "", extra);
}

ProcResult RealKubeTools::kubectl(const std::vector<std::string>& args,
                                  const std::string& input) const {
  return run(kubectl_, args, input, {});
}

}  // namespace vorlane::testing
