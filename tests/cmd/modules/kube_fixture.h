// A signed-in vorlane-cli beside a Kubernetes cluster made of stand-ins: the
// HTTPS Kubernetes API stand-in (its kubeconfig in HOME), the helm stand-in
// as VORLANE_HELM, and a small database chart directory for installs.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "tests/support/cli_session.h"
#include "tests/support/helm_standin.h"
#include "tests/support/kube_standin.h"

namespace vorlane::testing {

class KubeCli : public SignedInCli {
 protected:
  void SetUp() override {
    SignedInCli::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(kube_.running()) << kube_.error();
    ChartSpec spec;
    spec.name = "db";
    spec.version = "0.1.0";
    spec.values = "name: db\n";
    chart_ = MakeChart(home_.file("charts"), spec);
    std::filesystem::create_directories(home_.file(".kube"));
    kubeconfig("{token: kube-token}");
    kube_.script({{"auth", {{"token", "kube-token"}}}});
  }

  // Writes ~/.kube/config for the stand-in with this user entry.
  void kubeconfig(const std::string& user, const std::string& clusterExtra = "") {
    WriteFileText(home_.file(".kube/config"),
                  KubeconfigText(kube_.url(),
                                 clusterExtra.empty() ? "certificate-authority: " + kube_.caFile()
                                                      : clusterExtra,
                                 user));
  }

  std::map<std::string, std::string> kubeEnv(std::map<std::string, std::string> extra = {}) {
    auto env = helm_.env();
    env["TMPDIR"] = home_.path();
    for (auto& [k, v] : extra) env[k] = v;
    return env;
  }

  // The program, with the stand-ins' settings and KUBECONFIG unset.
  ProcResult run(const std::vector<std::string>& args, const std::string& input = "",
                 std::map<std::string, std::string> extra = {}) {
    auto env = kubeEnv(std::move(extra));
    ProcOptions options;
    options.env = env;
    options.env["HOME"] = home_.path();
    options.unsetEnv = {"PROJECT",
                        "LOG_LEVEL",
                        "FILE",
                        "SET",
                        "KUBECONFIG",
                        "HELM_NAMESPACE",
                        "HELM_KUBECONTEXT",
                        "HELM_KUBETOKEN",
                        "HELM_KUBEAPISERVER",
                        "HTTPS_PROXY",
                        "https_proxy"};
    for (auto& [k, v] : env) std::erase(options.unsetEnv, k);
    options.input = input;
    options.cwd = home_.path();
    options.timeout = std::chrono::seconds(90);
    options.memoryLimit = memoryLimit_;
    return RunCli(args, options);
  }

  void seedRelease(const std::string& name, const std::string& ns) {
    auto r = helm_.helm({"install", name, chart_, "-n", ns, "--create-namespace", "-o", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // helm's calls so far, each its argument vector joined by blanks.
  std::vector<std::string> helmCalls() {
    std::vector<std::string> out;
    for (const auto& argv : helm_.argvs()) {
      std::string text;
      for (const auto& a : argv) text += (text.empty() ? "" : " ") + a;
      out.push_back(text);
    }
    return out;
  }

  // The log lines of a run, without the level word.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      for (const char* level : {"info ", "error ", "debug "})
        if (line.starts_with(level)) line = line.substr(std::strlen(level));
      out.push_back(line);
    }
    return out;
  }

  KubeStandin kube_;
  HelmStandin helm_;
  std::string chart_;
  // When positive, the program runs under this address-space limit.
  size_t memoryLimit_ = 0;
};

}  // namespace vorlane::testing
