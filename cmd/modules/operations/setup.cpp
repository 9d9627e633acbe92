#include <array>
#include <cstdint>
#include <cstdio>

#include "cmd/modules/operations/cluster.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/helm/helm.h"
#include "cmd/utils/log.h"
#include "cmd/utils/paths.h"
#include "cmd/utils/values.h"
#include "cmd/version.h"
#include "lib/ksuid/ksuid.h"
#include "lib/term/visible.h"

namespace vorlane::modules::operations {

using utils::LogInfo;

namespace {

constexpr const char* kConsoleURL = "http://localhost:4122";
constexpr const char* kLocalInstallDocs = "https://vorlane.dev/docs/install/kubernetes/local";
constexpr const char* kVersionHelp =
    "Vorlane version to use for setup, default to vorlane cli version";
constexpr const char* kChartDirHelp = "Path to the vorlane helm chart directory";
constexpr const char* kSetHelp = "Set root string values of chart in format foo1=bar1,foo2=bar2";

using O = ClusterChartOptions;
constexpr utils::FlagSpec kVersionFlag{
    .name = "version", .shorthand = 'v', .help = kVersionHelp, .env = "VERSION"};
constexpr utils::FlagSpec kChartDirFlag{
    .name = "local-chart-dir", .shorthand = 'c', .help = kChartDirHelp, .env = "LOCAL_CHART_DIR"};
constexpr utils::FlagSpec kSetFlag{.name = "set", .help = kSetHelp, .env = "SET"};

constexpr utils::FlagRow<O> kSetupFlags[] = {
    {utils::Bind<&O::version>, kVersionFlag},
    {utils::Bind<&O::getDefaults>,
     {.name = "get-defaults",
      .def = "false",
      .help = "Prints the default values of cluster config yaml file",
      .env = "GET_DEFAULT"}},
    {utils::Bind<&O::localChartDir>, kChartDirFlag},
    {utils::Bind<&O::valuesFile>,
     {.name = "file",
      .shorthand = 'f',
      .help = "Path to the cluster config yaml file",
      .env = "FILE"}},
    {utils::Bind<&O::setText>, kSetFlag},
};

constexpr utils::FlagRow<O> kUpdateFlags[] = {
    {utils::Bind<&O::localChartDir>, kChartDirFlag},
    {utils::Bind<&O::version>, kVersionFlag},
    {utils::Bind<&O::valuesFile>,
     {.name = "file", .shorthand = 'f', .help = "Path to the config yaml file", .env = "FILE"}},
    {utils::Bind<&O::setText>, kSetFlag},
    {utils::Bind<&O::yes>, kYesFlag},
};

// A random (version 4) UUID in its lower-case text form.
Result<std::string> newUUID() {
  // Sixteen random bytes become 32 hex digits and four hyphens, hence the 36 characters reserved
  // below.
  std::array<uint8_t, 16> id{};
  VORLANE_TRY(ksuid::FillRandom(id.data(), id.size()));
  // The high half of byte 6 holds the version and the top two bits of byte 8 the variant; the
  // other bits stay random. If both bytes were 0xff they would become 0x4f and 0xbf.
  id[6] = static_cast<uint8_t>((id[6] & 0x0f) | 0x40);
  id[8] = static_cast<uint8_t>((id[8] & 0x3f) | 0x80);
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < id.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, which gives digit groups of 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    static constexpr char kHex[] = "0123456789abcdef";
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 0xf];
  }
  return text;
}

// How a decoded value's type is named in the clusterId message.
std::string typeName(const nlohmann::json& v) {
  // Integers are tested before is_number, which is true for them as well: 5 is named "int" and 5.5
  // "float".
  if (v.is_number_integer() || v.is_number_unsigned()) return "int";
  if (v.is_number()) return "float";
  if (v.is_boolean()) return "bool";
  if (v.is_object()) return "map";
  if (v.is_array()) return "list";
  if (v.is_null()) return "null";
  return v.type_name();
}

// Returns an empty string when values is not an object, the key is absent or its value is not a
// string, so callers can test for a missing entry with empty().
std::string chartText(const nlohmann::json& values, const char* key) {
  if (!values.is_object()) return "";
  auto it = values.find(key);
  return it != values.end() && it->is_string() ? it->get<std::string>() : "";
}

Status actionSetup(cli::Command&, const std::vector<std::string>&) {
  return Setup(ClusterChartOptionsFromRegistry(false));
}

Status actionUpdate(cli::Command&, const std::vector<std::string>&) {
  return Update(ClusterChartOptionsFromRegistry(true));
}

}  // namespace

std::string PlatformChartURL(const std::string& version) {
  return utils::GetHelmChartDownloadURL(utils::ChartRepoURL() + "/vorlane", version);
}

ClusterChartOptions ClusterChartOptionsFromRegistry(bool update) {
  ClusterChartOptions o;
  if (update)
    utils::FillOptions(o, kUpdateFlags);
  else
    utils::FillOptions(o, kSetupFlags);
  if (o.version.empty()) o.version = cmd::kVersion;
  return o;
}

Status Setup(const ClusterChartOptions& opts) {
  (void)utils::CreateDirIfNotExist(utils::GetVorlaneDirectory());
  const std::string url = PlatformChartURL(opts.version);
  // Printing the defaults ends the command here, before an id is made or a release installed.
  if (opts.getDefaults) {
    VORLANE_TRY_ASSIGN(auto made, utils::CreateChart(opts.localChartDir, url));
    VORLANE_TRY_ASSIGN(auto text, utils::HelmShowValues(made.first, made.second));
    return writeStdout(text);
  }
  VORLANE_TRY_ASSIGN(auto values, utils::ExtractValuesObj(opts.setText, opts.valuesFile));
  std::string clusterId = "vorlane";
  // A clusterId from --set or the values file replaces the default base name, but must be a string
  // because a suffix is appended to it.
  if (auto it = values.find("clusterId"); it != values.end()) {
    if (!it->is_string())
      return Fail("clusterId should be of type string got (" + typeName(*it) + ")");
    clusterId = it->get<std::string>();
  }
  VORLANE_TRY_ASSIGN(auto uuid, newUUID());
  // The suffix keeps repeated setups apart: clusterId "dev" becomes "dev-" followed by the
  // 36-character UUID. The same string serves as the release name and as the clusterId value, so
  // the two agree.
  clusterId += "-" + uuid;
  values["clusterId"] = clusterId;
  if (!values.contains("version")) values["version"] = cmd::kVersion;

  VORLANE_TRY_ASSIGN(auto chart, utils::HelmInstall(clusterId, opts.localChartDir, url,
                                                    kClusterNamespace, values));
  // A chart without an admin entry leaves this null, which chartText reads as empty strings below.
  nlohmann::json admin =
      chart.values.is_object() ? chart.values.value("admin", nlohmann::json()) : nlohmann::json();

  VORLANE_TRY(writeStdout("\n"));
  LogInfo("Vorlane (cluster id: \"" + clusterId + "\") has been successfully setup! 👍");
  LogInfo(std::string("You can visit lookdeck at ") + kConsoleURL + "/lookdeck 💻");
  LogInfo(std::string("Note: The url is only valid if you have done port forwarding using the "
                      "commnad as per the docs at ") +
          kLocalInstallDocs);
  LogInfo(
      "Command => kubectl port-forward -n istio-system deployments/istio-ingressgateway 4122:8080");
  LogInfo("If you have done forwarding on other port, use the login command to change the url");
  // The release is already installed at this point, so missing credentials change the closing
  // message and not the result.
  if (chartText(admin, "username").empty() || chartText(admin, "password").empty()) {
    LogInfo(
        "The chart's default values name no admin credentials; see the chart's values (setup "
        "--get-defaults)");
    return Ok();
  }
  LogInfo("Your login credentials: [username: \"" + chartText(admin, "username") + "\"; key: \"" +
          chartText(admin, "password") + "\"] 🤫");
  return Ok();
}

Status Update(const ClusterChartOptions& opts) {
  (void)utils::CreateDirIfNotExist(utils::GetVorlaneDirectory());
  VORLANE_TRY_ASSIGN(auto releases, utils::HelmList(kClusterNamespace));
  // Having nothing to upgrade is reported as information and counts as success; the check also
  // guards the front() call below.
  if (releases.empty()) {
    LogInfo("Vorlane cluster not found, setup a new cluster using the setup command");
    return Ok();
  }
  // One release is upgraded per run, the first in helm's listing. The reference points into
  // releases, which must stay unchanged until the function ends.
  const auto& cluster = releases.front();
  VORLANE_TRY_ASSIGN(bool yes, Confirm("Vorlane cluster with id (" + term::Visible(cluster.name) +
                                           ") will be upgraded, Do you want to continue",
                                       opts.yes));
  // Declining is a normal outcome, so the command ends with success and the release unchanged.
  if (!yes) return Ok();
  VORLANE_TRY_ASSIGN(auto values, utils::ExtractValuesObj(opts.setText, opts.valuesFile));
  VORLANE_TRY_ASSIGN(auto current, utils::HelmGet(cluster.name, cluster.ns));
  // Set after the user's values are read, so a clusterId given through --set or the file cannot
  // change the id of an existing cluster.
  values["clusterId"] = current.config.value("clusterId", nlohmann::json());
  VORLANE_TRY(utils::HelmUpgrade(cluster.name, opts.localChartDir, PlatformChartURL(opts.version),
                                 cluster.ns, values));
  VORLANE_TRY(writeStdout("\n"));
  LogInfo("Vorlane (cluster id: \"" + cluster.name + "\") has been successfully upgraded! 👍");
  return Ok();
}

std::unique_ptr<cli::Command> SetupCommand() {
  auto cmd = std::make_unique<cli::Command>("setup");
  cmd->Short("setup development environment");
  utils::DeclareFlags(*cmd, kSetupFlags);
  cmd->Run(actionSetup);
  return cmd;
}

std::unique_ptr<cli::Command> UpdateCommand() {
  auto cmd = std::make_unique<cli::Command>("update");
  cmd->Short("updates the existing vorlane cluster");
  utils::DeclareFlags(*cmd, kUpdateFlags);
  cmd->Run(actionUpdate);
  return cmd;
}

}  // namespace vorlane::modules::operations
