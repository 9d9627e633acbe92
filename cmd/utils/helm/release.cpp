/*
 * Builds the helm command lines that install, upgrade, uninstall, read and list releases, and
 * turns helm's JSON replies into HelmChartInfo and HelmRelease values. Flags go into the first
 * argument of Run, release names and chart paths into the second. Output that parseOutput cannot
 * read fails the call, while a field that text cannot find just becomes empty. Listing has two
 * fallbacks: single namespaces when the cluster-wide list is refused, and the chart text of the
 * list when helm lacks the metadata command.
 */
#include <regex>

#include "cmd/utils/helm/helm.h"
#include "cmd/utils/log.h"
#include "lib/jsonread/jsonread.h"
#include "lib/kube/config.h"

namespace vorlane::utils {

namespace {

constexpr const char* kPlatformNamespace = "vorlane";

Result<nlohmann::json> parseOutput(const process::Outcome& out) {
  auto j = jsonread::Parse(out.out);
  if (!j) return Fail("unable to read the output of helm: not JSON: " + j.error().message);
  return std::move(*j);
}

// A missing key, a value that is not a string and a parent that is not an object all give "", so
// callers cannot tell them apart. A revision sent as the number 3 would also read as "".
std::string text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Reads chart.metadata and chart.values of a release. Each level that is missing leaves its fields
// at their defaults, so values stays null when the chart has none.
HelmChartInfo chartOf(const nlohmann::json& release) {
  HelmChartInfo info;
  if (!release.is_object() || !release.contains("chart")) return info;
  const auto& chart = release["chart"];
  if (chart.is_object() && chart.contains("metadata")) {
    info.name = text(chart["metadata"], "name");
    info.version = text(chart["metadata"], "version");
    info.appVersion = text(chart["metadata"], "appVersion");
  }
  if (chart.is_object() && chart.contains("values")) info.values = chart["values"];
  return info;
}

void addNamespace(std::vector<std::string>& args, const std::string& ns) {
  if (ns.empty()) return;
  args.push_back("--namespace");
  args.push_back(ns);
}

// Runs `helm install` or `helm upgrade` with the values on helm's standard
// input, so they never reach a file or the command line.
Result<HelmChartInfo> installOrUpgrade(bool install, const std::string& name,
                                       const std::string& localChartDir, const std::string& url,
                                       const std::string& ns, const nlohmann::json& values) {
  // made must live until helm has finished: it owns the private directory of a downloaded archive,
  // and ctx and chart below only refer to its parts.
  VORLANE_TRY_ASSIGN(auto made, CreateChart(localChartDir, url));
  auto& [ctx, chart] = made;
  // Bytes that are not UTF-8 (a --set value can hold any) are replaced, not fatal.
  std::string valuesText =
      values.is_null() ? std::string("{}")
                       : values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::vector<std::string> args{install ? "install" : "upgrade"};
  addNamespace(args, ns);
  if (install) {
    // An empty ns differs from the platform's namespace too, so the flag is then passed without a
    // --namespace.
    if (ns != kPlatformNamespace) args.push_back("--create-namespace");
    args.push_back("--devel");
  }
  for (const char* a : {"--values", "-", "--output", "json"}) args.push_back(a);
  VORLANE_TRY_ASSIGN(auto out, ctx.Run(std::move(args), {name, chart.path}, std::move(valuesText)));
  VORLANE_TRY_ASSIGN(auto release, parseOutput(out));
  std::string released = text(release, "name");
  // Keeps the name in the log line when helm's reply has none.
  if (released.empty()) released = name;
  LogInfo(
      std::string(install ? "Successfully installed chart: (" : "Successfully upgraded chart: (") +
      released + ")");
  return chartOf(release);
}

// The chart name in "name-version" when helm cannot say it apart: the text
// before the first "-" that starts a version (major.minor.patch, then
// anything), so "my-2-chart-1.0.0-rc-1" gives "my-2-chart".
std::string chartNameFromListText(const std::string& chart) {
  static const std::regex kVersion(R"(\d+\.\d+\.\d+([-+].*)?)");
  // Tries each "-" from the left, and the pattern must cover all the text after it. In
  // "my-2-chart-1.0.0-rc-1" the rests "2-chart-1.0.0-rc-1" and "chart-1.0.0-rc-1" fail, then
  // "1.0.0-rc-1" matches at position 10, which leaves "my-2-chart". Text without such a version is
  // returned whole.
  for (size_t at = chart.find('-'); at != std::string::npos; at = chart.find('-', at + 1)) {
    if (std::regex_match(chart.begin() + static_cast<long>(at) + 1, chart.end(), kVersion))
      return chart.substr(0, at);
  }
  return chart;
}

// The chart's name and app version of a listed release.
Result<HelmChartInfo> listedChart(const HelmContext& ctx, const HelmRelease& release,
                                  const std::string& listText) {
  HelmChartInfo info;
  // Nothing can be looked up for such a chart, so the extra helm run is saved.
  if (listText == "MISSING" || listText.empty()) return info;
  std::vector<std::string> args{"get", "metadata"};
  addNamespace(args, release.ns);
  args.push_back("--output");
  args.push_back("json");
  auto out = ctx.Run(std::move(args), {release.name});
  if (!out) {
    // helm before 3.13 has no "get metadata".
    if (out.error().message.find("unknown command \"metadata\"") == std::string::npos)
      return Fail(out.error());
    // The version and app version stay empty here; HelmList fills in the app version from the list
    // itself.
    info.name = chartNameFromListText(listText);
    return info;
  }
  VORLANE_TRY_ASSIGN(auto meta, parseOutput(*out));
  info.name = text(meta, "chart");
  info.version = text(meta, "version");
  info.appVersion = text(meta, "appVersion");
  return info;
}

Result<nlohmann::json> listIn(const HelmContext& ctx, const std::string& ns) {
  std::vector<std::string> args{"list"};
  if (ns.empty()) {
    args.push_back("--all-namespaces");
  } else {
    addNamespace(args, ns);
  }
  for (const char* a : {"--deployed", "--failed", "--output", "json"}) args.push_back(a);
  VORLANE_TRY_ASSIGN(auto out, ctx.Run(std::move(args)));
  VORLANE_TRY_ASSIGN(auto listed, parseOutput(out));
  // A reply that is JSON but not an array counts as no releases, so callers can loop over the
  // result without checking.
  return listed.is_array() ? listed : nlohmann::json::array();
}

// Every namespace's releases; a user the API refuses that gets those of the
// platform's namespace and of helm's own (where a user of one namespace keeps
// a cluster), each that can be read.
Result<nlohmann::json> listAll(const HelmContext& ctx) {
  auto all = listIn(ctx, "");
  // A success and every other kind of error are returned as they are; only a refusal by the API
  // goes on to the single namespaces.
  if (all || all.error().message.find(" is forbidden: ") == std::string::npos) return all;
  auto config = kube::LoadClientConfig(kube::ProcessEnv());
  // A client configuration that cannot be loaded is not an error here: the namespace "default" is
  // tried instead.
  std::string own = config ? config->ns : "default";
  std::vector<std::string> namespaces{kPlatformNamespace};
  // Listing the same namespace twice would put its releases into merged twice.
  if (own != kPlatformNamespace) namespaces.push_back(own);
  LogDebug("Listing every namespace was refused; listing the namespace" +
               (namespaces.size() > 1 ? "s " + namespaces[0] + " and " + namespaces[1]
                                      : " " + namespaces[0]) +
               " instead",
           {{"error", all.error().message}});
  nlohmann::json merged = nlohmann::json::array();
  bool any = false;
  for (const auto& ns : namespaces) {
    auto one = listIn(ctx, ns);
    if (!one) {
      LogDebug("Unable to list the namespace " + ns, {{"error", one.error().message}});
      continue;
    }
    // Set for a namespace that could be read even if it holds no releases, so an empty result
    // differs from a refused one.
    any = true;
    for (auto& item : *one) merged.push_back(std::move(item));
  }
  // With no readable namespace the first refusal is returned, since an empty list would look like
  // a cluster without releases.
  if (!any) return all;
  return merged;
}

}  // namespace

Result<HelmChartInfo> HelmInstall(const std::string& name, const std::string& localChartDir,
                                  const std::string& url, const std::string& ns,
                                  const nlohmann::json& values) {
  return installOrUpgrade(true, name, localChartDir, url, ns, values);
}

Result<HelmChartInfo> HelmUpgrade(const std::string& name, const std::string& localChartDir,
                                  const std::string& url, const std::string& ns,
                                  const nlohmann::json& values) {
  return installOrUpgrade(false, name, localChartDir, url, ns, values);
}

Status HelmUninstall(const std::string& name, const std::string& ns) {
  VORLANE_TRY_ASSIGN(auto ctx, NewHelmContext());
  std::vector<std::string> args{"uninstall"};
  addNamespace(args, ns);
  // Only success or failure matters here, so helm's output is not parsed.
  VORLANE_TRY(ctx.Run(std::move(args), {name}));
  LogInfo("Successfully removed chart: (" + name + ")");
  return Ok();
}

Result<HelmRelease> HelmGet(const std::string& name, const std::string& ns) {
  VORLANE_TRY_ASSIGN(auto ctx, NewHelmContext());
  std::vector<std::string> args{"get", "values"};
  addNamespace(args, ns);
  args.push_back("--output");
  args.push_back("json");
  VORLANE_TRY_ASSIGN(auto out, ctx.Run(std::move(args), {name}));
  VORLANE_TRY_ASSIGN(auto config, parseOutput(out));
  HelmRelease release;
  // The reply holds nothing but the values, so name and namespace are copied from the arguments:
  // ns stays "" when helm chose the namespace. Status, revision and chart are left unset.
  release.name = name;
  release.ns = ns;
  // helm prints null for a release without user-supplied values; config then keeps its empty
  // object.
  if (config.is_object()) release.config = std::move(config);
  return release;
}

Result<std::vector<HelmRelease>> HelmList(const std::string& nsText, bool chartNames) {
  VORLANE_TRY_ASSIGN(auto ctx, NewHelmContext());
  VORLANE_TRY_ASSIGN(auto listed, listAll(ctx));
  std::vector<HelmRelease> releases;
  for (const auto& item : listed) {
    HelmRelease r;
    r.ns = text(item, "namespace");
    // A plain substring test: "dev" keeps "dev" and "my-dev-2", and an empty nsText keeps every
    // release. It comes before the chart lookup, so a skipped release costs no helm run.
    if (r.ns.find(nsText) == std::string::npos) continue;
    r.name = text(item, "name");
    r.status = text(item, "status");
    r.updated = text(item, "updated");
    r.revision = text(item, "revision");
    if (chartNames) {
      // listedChart uses the namespace and name set above. If it fails for one release, the whole
      // listing fails.
      VORLANE_TRY_ASSIGN(r.chart, listedChart(ctx, r, text(item, "chart")));
    }
    // helm says MISSING for a chart without metadata: nothing is known then.
    if (r.chart.appVersion.empty() && text(item, "chart") != "MISSING")
      r.chart.appVersion = text(item, "app_version");
    releases.push_back(std::move(r));
  }
  return releases;
}

}  // namespace vorlane::utils
