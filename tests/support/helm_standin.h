// Test fixtures around the helm stand-in: its state directory, the charts a
// test makes (a directory, or packed into a .tgz) and a loopback server that
// hands archives out as a chart repository does.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cmd/version.h"
#include "tests/support/process.h"

namespace vorlane::testing {

std::string HelmStandinPath();

// The platform chart's default values: a comment and the admin credentials.
inline constexpr const char* kPlatformChartValues =
    "# Default values of the platform chart.\n"
    "admin:\n"
    "  username: chart-admin\n"
    "  # changed on first sign-in\n"
    "  password: \"chart-pass-123\"\n"
    "replicas: 1\n";

struct ChartSpec {
  std::string name = "vorlane";
  std::string version = cmd::kVersion;
  std::string appVersion = cmd::kVersion;
  std::string values = kPlatformChartValues;
};

// Writes Chart.yaml, values.yaml and one template under dir/<name>; returns that path.
std::string MakeChart(const std::string& dir, const ChartSpec& spec = {});
// Packs a chart directory into a gzipped tar whose members sit under the
// directory's own name, as `helm package` lays them out.
void PackChart(const std::string& chartDir, const std::string& archivePath);

// A state directory for the stand-in; the namespaces given exist up front.
class HelmStandin {
 public:
  explicit HelmStandin(std::vector<std::string> namespaces = {"default", "kube-system", "vorlane"});

  const std::string& dir() const { return dir_.path(); }
  // VORLANE_HELM and HELM_STANDIN_STATE, for the program's environment.
  std::map<std::string, std::string> env() const;
  // Every call so far (calls.jsonl), and just their argument vectors.
  std::vector<nlohmann::json> calls() const;
  std::vector<std::vector<std::string>> argvs() const;
  void clearCalls() const;
  nlohmann::json state() const;
  void setState(const nlohmann::json& state) const;
  // Sets the status of the latest revision of a release.
  void setStatus(const std::string& name, const std::string& ns, const std::string& status) const;
  // Runs the stand-in itself (to seed releases), with extra environment and
  // what goes to its standard input.
  ProcResult helm(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                  std::string input = "") const;

 private:
  TempDir dir_;
};

// A path ending so is served as an archive without end (that stops only at
// kEndlessArchiveStop, so a client without a limit cannot fill the disk).
inline constexpr const char* kEndlessArchiveSuffix = "-endless.tgz";
inline constexpr size_t kEndlessArchiveStop = size_t{512} << 20;

// Serves the files under root over HTTP on 127.0.0.1 and records every path asked for.
class ChartServer {
 public:
  explicit ChartServer(std::string root);
  ~ChartServer();
  ChartServer(const ChartServer&) = delete;
  ChartServer& operator=(const ChartServer&) = delete;
  std::string url() const;
  std::vector<std::string> paths() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorlane::testing
