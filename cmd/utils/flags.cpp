/*
 * Adds each table row to a command as a flag and ties it to a registry key. Local flags reach the
 * registry when the pre-run hook fires, persistent ones during the declaration itself.
 */
#include "cmd/utils/flags.h"

#include <utility>

#include "cmd/utils/log.h"
#include "lib/cli/registry.h"

namespace vorlane::utils {

namespace {

const std::string& keyOf(const FlagRow& row) { return row.key.empty() ? row.name : row.key; }

void bindFlag(const std::string& key, const std::string& name, cli::Flag* flag) {
  if (auto bound = cli::Registry::Get().BindFlag(key, flag); !bound)
    LogError("Unable to bind the flag ('" + name + "')", bound.error());
}

void bindEnv(const FlagRow& row) {
  if (row.env.empty()) return;
  if (!cli::Registry::Get().BindEnv(keyOf(row), row.env))
    LogError("Unable to bind flag ('" + row.name + "') to environment variables");
}

}  // namespace

void DeclareFlags(cli::Command& cmd, const std::vector<FlagRow>& rows) {
  struct Bound {
    std::string key, name;
    cli::Flag* flag;
  };
  std::vector<Bound> flags;
  for (const auto& row : rows) {
    auto& flag = cmd.AddFlag(row.name, row.type, row.def, row.help, row.shorthand);
    flag.env = row.env;
    bindEnv(row);
    // The hook uses this pointer long after the loop, so the command must keep the flag at the
    // same address while later rows are added.
    flags.push_back({keyOf(row), row.name, &flag});
  }
  // next is captured before PreRun stores the new hook, so it holds the earlier one. The moved-in
  // flags copy keys and names, as the rows may be gone by then.
  cmd.PreRun([flags = std::move(flags), next = cmd.PreRunFn()](
                 cli::Command& self, const std::vector<std::string>& args) {
    for (const auto& f : flags) bindFlag(f.key, f.name, f.flag);
    if (next) next(self, args);
  });
}

void DeclarePersistentFlags(cli::Command& cmd, const std::vector<FlagRow>& rows) {
  for (const auto& row : rows) {
    auto& flag = cmd.AddPersistentFlag(row.name, row.type, row.def, row.help, row.shorthand);
    flag.env = row.env;
    bindFlag(keyOf(row), row.name, &flag);
    bindEnv(row);
  }
}

}  // namespace vorlane::utils
