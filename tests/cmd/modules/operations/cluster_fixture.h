// vorlane-cli's cluster commands against the helm stand-in: a throw-away
// HOME and TMPDIR, a platform chart as a directory and as archives served by
// a loopback chart repository.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cmd/version.h"
#include "tests/support/helm_standin.h"
#include "tests/support/process.h"

namespace vorlane::testing {

inline const std::string kUUID =
    "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

class ClusterCli : public ::testing::Test {
 protected:
  ClusterCli() : repo_(repoDir_.path()) {
    chartDir_ = MakeChart(home_.file("charts"));
    for (const char* version : {cmd::kVersion, "0.21.4"}) {
      TempDir scratch;
      ChartSpec spec;
      spec.version = version;
      spec.appVersion = version;
      std::string dir = MakeChart(scratch.path(), spec);
      std::filesystem::create_directories(repoDir_.file("vorlane/helm/vorlane"));
      PackChart(dir,
                repoDir_.file(std::string("vorlane/helm/vorlane/vorlane-") + version + ".tgz"));
    }
    std::filesystem::create_directories(home_.file("tmp"));
  }

  // Runs the program; the helm stand-in is VORLANE_HELM and the chart
  // repository is the loopback one. `env` goes on top.
  ProcResult cli(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                 const std::string& input = "") {
    ProcOptions o;
    o.env = helm_.env();
    o.env["HOME"] = home_.path();
    o.env["TMPDIR"] = home_.file("tmp");
    o.env["VORLANE_CHART_REPO"] = repo_.url() + "/vorlane/helm";
    for (auto& [k, v] : env) o.env[k] = v;
    o.unsetEnv = {
        "LOG_LEVEL",   "FILE",           "SET",         "VERSION",          "LOCAL_CHART_DIR",
        "GET_DEFAULT", "HELM_NAMESPACE", "HELM_DRIVER", "HELM_KUBECONTEXT", "HELM_DEBUG",
        "KUBECONFIG"};
    for (auto& [k, v] : env) std::erase(o.unsetEnv, k);
    o.input = input;
    o.cwd = home_.path();
    o.timeout = std::chrono::seconds(30);
    return RunCli(args, o);
  }

  // Seeds a release straight through the stand-in.
  void seedRelease(const std::string& name, const std::string& ns,
                   const std::string& valuesJson = "") {
    std::vector<std::string> args{"install", name,  chartDir_, "-n", ns, "--create-namespace",
                                  "-o",      "json"};
    if (!valuesJson.empty()) {
      std::string path = home_.file(name + "-values.json");
      WriteFileText(path, valuesJson);
      args.push_back("-f");
      args.push_back(path);
    }
    auto r = helm_.helm(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    helm_.clearCalls();
  }

  // The calls of one helm command ("install", "upgrade", ...).
  std::vector<nlohmann::json> callsOf(const std::string& command) const {
    std::vector<nlohmann::json> out;
    for (auto& c : helm_.calls())
      if (!c["argv"].empty() && c["argv"][0] == command) out.push_back(c);
    return out;
  }

  // The values a call handed helm, parsed; checks that they came on standard
  // input, so they were never on disk.
  nlohmann::json valuesOf(const nlohmann::json& call) const {
    EXPECT_EQ(call["values"].size(), 1u) << call.dump();
    if (call["values"].size() != 1) return nullptr;
    const auto& f = call["values"][0];
    EXPECT_EQ(f.value("path", ""), "-") << f.dump();
    return nlohmann::json::parse(f.value("content", "null"));
  }

  // Nothing is left in the private temporary directory.
  void expectNoTempFiles() const { EXPECT_TRUE(std::filesystem::is_empty(home_.file("tmp"))); }

  static void expectFailed(const ProcResult& r, const std::string& message) {
    EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
    EXPECT_NE(r.err.find("Error: " + message + "\n"), std::string::npos) << r.err;
  }

  TempDir home_;
  TempDir repoDir_;
  HelmStandin helm_;
  ChartServer repo_;
  std::string chartDir_;
};

}  // namespace vorlane::testing
