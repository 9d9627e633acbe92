#include "cmd/modules/addons/addons.h"

#include "cmd/modules/addons/database_completion.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/helm/helm.h"
#include "cmd/utils/log.h"
#include "cmd/utils/values.h"

namespace vorlane::modules::addons {

namespace {

using utils::LogError;
using utils::LogInfo;

// Supporting another database takes one more row in kCharts. The path needs its leading slash,
// because it is appended directly to the repository URL.
struct DatabaseChart {
  const char* type;
  const char* path;  // below the chart repository URL
};

// In the order completion offers them.
constexpr DatabaseChart kCharts[] = {
    {"mysql", "/mysql/mysql-0.1.0.tgz"},
    {"postgres", "/postgres/postgres-0.1.0.tgz"},
    {"sqlserver", "/sqlserver/sqlserver-0.1.0.tgz"},
    {"mongo", "/mongo/mongo-0.1.0.tgz"},
};

constexpr utils::FlagRow<AddDatabaseOptions> kAddDatabaseFlags[] = {
    {utils::Bind<&AddDatabaseOptions::name>,
     {.name = "name", .help = "provide the name for the database"}},
    {utils::Bind<&AddDatabaseOptions::localChartDir>,
     {.name = "local-chart-dir",
      .shorthand = 'c',
      .help = "Path to the vorlane helm chart directory",
      .env = "LOCAL_CHART_DIR"}},
    {utils::Bind<&AddDatabaseOptions::valuesFile>,
     {.name = "file", .shorthand = 'f', .help = "Path to the config yaml file", .env = "FILE"}},
    {utils::Bind<&AddDatabaseOptions::setText>,
     {.name = "set",
      .help = "Set root string values of chart in format foo1=bar1,foo2=bar2",
      .env = "SET"}},
};

// A DNS-1123 subdomain: dot-separated labels of lower-case letters, digits
// and "-", each starting and ending with a letter or digit. Checked by hand
// so that no length of name can exhaust a regular-expression engine.
bool isDNS1123Subdomain(const std::string& name) {
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // Each round checks one label, from start up to the next dot or the end. For "my.db" the first
  // label covers 0 to 2, start moves to 3, and the second covers 3 to 5, where no dot is left and
  // the name passes.
  size_t start = 0;
  while (true) {
    size_t dot = name.find('.', start);
    size_t end = dot == std::string::npos ? name.size() : dot;
    // The empty-label test must come first, as it keeps name[end - 1] from being read with end at
    // 0. It rejects "", "a..b", ".a" and "a.", whose last label starts and ends at 2.
    if (end == start || !alnum(name[start]) || !alnum(name[end - 1])) return false;
    for (size_t i = start; i < end; ++i)
      if (!alnum(name[i]) && name[i] != '-') return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

cli::Completions databaseTypes(cli::Command&, const std::vector<std::string>& args,
                               const std::string&) {
  // Only the first argument is a type; nothing (not even file names) follows it.
  if (!args.empty()) return {{}, cli::Directive::NoFileComp};
  cli::Completions out;
  for (const auto& c : kCharts) out.values.push_back(c.type);
  return out;
}

AddDatabaseOptions addDatabaseOptions(const std::string& type) {
  AddDatabaseOptions o{.type = type};
  utils::FillOptions(o, kAddDatabaseFlags);
  return o;
}

std::unique_ptr<cli::Command> group(const char* name, const char* help,
                                    std::unique_ptr<cli::Command> child) {
  auto cmd = std::make_unique<cli::Command>(name);
  cmd->Short(help);
  cmd->AddCommand(std::move(child));
  return cmd;
}

}  // namespace

// The match is exact and case-sensitive. The empty result also serves ActionAddDatabase as its
// test for an unknown type.
std::string DatabaseChartURL(const std::string& type) {
  for (const auto& c : kCharts)
    if (type == c.type) return utils::ChartRepoURL() + c.path;
  return "";
}

cli::Commands Commands() {
  auto add = std::make_unique<cli::Command>("database");
  add->Short("Add a database").ValidArgs(databaseTypes).Run(ActionAddDatabase);
  utils::DeclareFlags(*add, kAddDatabaseFlags);

  auto remove = std::make_unique<cli::Command>("database");
  remove->Short("Remove a database")
      .ValidArgs(databaseNameAutoCompleteFun)
      .Run(ActionRemoveDatabase);

  cli::Commands c;
  c.push_back(group("add", "Add a add-on to the environment", std::move(add)));
  c.push_back(group("remove", "Remove a add-on from the environment", std::move(remove)));
  return c;
}

Status ActionAddDatabase(cli::Command&, const std::vector<std::string>& args) {
  if (args.empty()) return Fail(LogError("Database type not provided as an argument"));
  AddDatabaseOptions opts = addDatabaseOptions(args[0]);
  if (DatabaseChartURL(opts.type).empty())
    return Fail("unkown database (" + opts.type + ") provided as argument");
  // The type is known to be valid by now, so it can stand in for the name: `add database mysql`
  // installs a release called mysql.
  if (opts.name.empty()) {
    LogInfo("--name flag not provided using the name (" + opts.type + ") for database");
    opts.name = opts.type;
  }
  return addDatabase(opts);
}

// The values and the name are both checked before Helm is called, so bad input leaves the cluster
// unchanged.
Status addDatabase(const AddDatabaseOptions& opts) {
  auto values = utils::ExtractValuesObj(opts.setText, opts.valuesFile);
  if (!values) return Fail(values.error());
  if (!isDNS1123Subdomain(opts.name))
    return Fail("invalid name for database: (" + opts.name +
                "): a DNS-1123 subdomain must consist of lower case alphanumeric characters, '-' "
                "or '.', and must "
                "start and end with an alphanumeric character (e.g. 'example.com', regex used for "
                "validation is "
                "'[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*'");
  (*values)["name"] = opts.name;
  // The name set just above replaces any "name" from --set or the values file, so the chart
  // receives the same name as the release.
  auto installed = utils::HelmInstall(opts.name, opts.localChartDir, DatabaseChartURL(opts.type),
                                      kDatabaseNamespace, *values);
  if (!installed) return Fail(installed.error());
  // Running out of time is not an error: the wait logs a hint and returns Ok. A failed client or
  // first pod listing is returned, and the release stays installed.
  return waitForDatabase(opts.name);
}

Status ActionRemoveDatabase(cli::Command&, const std::vector<std::string>& args) {
  if (args.empty()) return Fail(LogError("Database name not provided as an argument"));
  return removeDatabase(args[0]);
}

// Expects the release name, which is the --name given to `add database` or, without one, the
// database type.
Status removeDatabase(const std::string& name) {
  // The release lives in "db" whatever namespace the kubeconfig context names.
  VORLANE_TRY(utils::HelmUninstall(name, kDatabaseNamespace));
  LogInfo("Removed database (" + name + ") from kubernetes");
  return Ok();
}

}  // namespace vorlane::modules::addons
