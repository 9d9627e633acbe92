// The helm driver: every cluster command installs, upgrades, reads and removes
// releases by running the helm 3 program (VORLANE_HELM, else "helm" on PATH)
// with --output json. helm reads KUBECONFIG, HELM_KUBECONTEXT, HELM_NAMESPACE,
// HELM_DRIVER and its other variables from the environment it inherits, so it
// talks to the same cluster as the rest of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/core/result.h"
#include "lib/process/process.h"

namespace vorlane::utils {

// The parts of a chart that the commands read.
struct HelmChartInfo {
  std::string name;  // metadata name ("" when unknown)
  std::string version;
  std::string appVersion;
  nlohmann::json values;  // the chart's own default values (null when none)
};

// One release as helm reports it.
struct HelmRelease {
  std::string name;
  std::string ns;       // its namespace
  std::string status;   // "deployed", "failed", ...
  std::string updated;  // last deployment, in helm's text ("2021-05-06 12:50:30.35 +0300 EEST")
  std::string revision;
  HelmChartInfo chart;                               // list: name and app version only
  nlohmann::json config = nlohmann::json::object();  // user-supplied values
};

// The helm program and how every run of it is set up (debug mode follows the
// log level). Building one fails when helm is not installed.
struct HelmContext {
  std::string program;
  bool debug = false;
  // Runs helm with the command words and flags (--debug added in debug
  // mode), then "--" and the positional arguments, so that a name starting
  // with "-" is never taken for a flag; `input` goes to its standard input.
  // A non-zero exit fails with helm's own message: its text from the
  // "Error: " line on, without the prefix.
  Result<process::Outcome> Run(std::vector<std::string> args,
                               std::vector<std::string> positional = {},
                               std::optional<std::string> input = std::nullopt) const;
};
Result<HelmContext> NewHelmContext();

// A private temporary directory (mode 0700, "vorlane-helm-*" in TMPDIR),
// removed with everything in it when the last copy goes, on every path, and
// when a termination request ends the program while helm runs. It is locked
// while it lives; making one removes those left by killed runs.
class PrivateDir {
 public:
  static Result<std::shared_ptr<PrivateDir>> Make();
  ~PrivateDir();
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  PrivateDir(std::string path, int lockFd);
  void remove() const;
  std::string path_;
  int lockFd_;
  process::CleanUpOnTermination cleanUp_;
};

// A chart ready for helm: the local chart directory or archive as given, or an
// archive downloaded into a private directory that lives as long as this.
struct HelmChart {
  std::string path;
  std::shared_ptr<PrivateDir> dir;
};

// The chart repository base URL: VORLANE_CHART_REPO, else kDefaultChartRepo.
inline constexpr const char* kDefaultChartRepo = "https://charts.vorlane.dev/vorlane/helm";
std::string ChartRepoURL();

// The most bytes of a downloaded chart archive unless VORLANE_CHART_MAX_BYTES
// says otherwise: charts are small, an endless reply must not fill the disk.
inline constexpr uint64_t kDefaultChartMaxBytes = uint64_t{256} << 20;

// The chart of a local chart directory or archive when one is given (a
// missing one fails before helm runs), otherwise the archive at url, fetched
// with a plain GET (any status but 200 fails with "received invalid status
// code (404 Not Found)"; one larger than the limit above fails and is
// removed); progress goes to standard error on a terminal.
Result<std::pair<HelmContext, HelmChart>> CreateChart(const std::string& localChartDir,
                                                      const std::string& url);
// The chart's values.yaml as it is written, comments kept, plus a line end.
Result<std::string> HelmShowValues(const HelmContext& ctx, const HelmChart& chart);

// Installs the chart as release `name` in `ns`, creating the namespace unless
// it is "vorlane"; the values reach helm on its standard input ("--values
// -"), never on the command line or on disk. Returns the installed chart.
Result<HelmChartInfo> HelmInstall(const std::string& name, const std::string& localChartDir,
                                  const std::string& url, const std::string& ns,
                                  const nlohmann::json& values);
// Upgrades release `name` in `ns` ("" = helm's namespace) with these values only.
Result<HelmChartInfo> HelmUpgrade(const std::string& name, const std::string& localChartDir,
                                  const std::string& url, const std::string& ns,
                                  const nlohmann::json& values);
// Uninstalls release `name` from `ns` ("" = helm's namespace).
Status HelmUninstall(const std::string& name, const std::string& ns = "");
// The latest revision of release `name` in `ns` ("" = helm's namespace):
// name, namespace and user-supplied values.
Result<HelmRelease> HelmGet(const std::string& name, const std::string& ns = "");
// The deployed or failed releases of every namespace whose name holds
// nsText, in helm's order, each with its app version; with chartNames also
// its chart's name (one more helm run per release).
Result<std::vector<HelmRelease>> HelmList(const std::string& nsText, bool chartNames = false);

// The location, then "/<chart>-<version>.tgz" where <chart> is the
// location's last "/" piece.
std::string GetHelmChartDownloadURL(const std::string& location, const std::string& version);

}  // namespace vorlane::utils
