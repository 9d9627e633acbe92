// A small tree on the command framework, run as a process by the tests: it
// has every flag type, a group with its own empty persistent hook, aliases,
// silenced errors and completion functions.
#include <chrono>
#include <cstdio>
#include <string>

#include "lib/cli/complete.h"
#include "lib/cli/registry.h"
#include "lib/cli/runner.h"

using namespace vorlane;
using cli::Command;
using cli::FlagType;

namespace {

// Builds a small command tree and runs it on the process arguments, printing the resolved settings
// so that a caller can check them from outside. The root's persistent hook copies the mode into
// this variable, and the show command prints it beside the registry's own value. The same show
// command also sits below a group whose persistent hook is empty, so a printed "unset" tells that
// the root's hook did not run.
std::string level = "unset";

std::unique_ptr<Command> showCommand() {
  auto cmd = std::make_unique<Command>("show [name]");
  cmd->Short("prints the resolved settings").Aliases({"sh"}).Example("cli-demo show x --count 2");
  auto& reg = cli::Registry::Get();
  reg.BindEnv("count", "COUNT");
  reg.BindEnv("wait", "WAIT");
  cmd->AddFlag("count", FlagType::Int, "1", "how many", 'c');
  cmd->AddFlag("wait", FlagType::Duration, "0s", "how long");
  cmd->AddFlag("force", FlagType::Bool, "false", "no questions", 'f');
  cmd->AddFlag("tag", FlagType::StringList, "", "tags");
  // Both show commands use the same flag names in one shared registry. Binding here, when a
  // command is about to run, ties the names to the flags of that command and not to those of the
  // copy built last.
  cmd->PreRun([](Command& c, const std::vector<std::string>&) {
    auto& reg = cli::Registry::Get();
    for (auto name : {"count", "wait", "force", "tag"}) reg.BindFlag(name, c.LookupFlag(name));
  });
  cmd->ValidArgs([](Command&, const std::vector<std::string>& args, const std::string&) {
    if (!args.empty()) return cli::Completions{};
    auto mode = cli::Registry::Get().GetString("mode");
    // The mode is worked into the candidates to make its value visible during completion: "debug"
    // gives debug-alpha and debug-beta.
    if (mode != "info") return cli::Completions{{mode + "-alpha", mode + "-beta"}};
    return cli::Completions{{"alpha", "beta", "beta-2"}};
  });
  cmd->Run([](Command&, const std::vector<std::string>& args) -> Status {
    auto& reg = cli::Registry::Get();
    std::string tags;
    // The brackets show where each element ends: two tags a and b print as [a][b], a single tag
    // "a,b" as [a,b].
    for (auto& t : reg.GetStringList("tag")) tags += "[" + t + "]";
    std::printf(
        "level=%s mode=%s count=%lld wait=%lldms force=%d tags=%s args=%zu\n", level.c_str(),
        reg.GetString("mode").c_str(), reg.GetInt("count"),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(reg.GetDuration("wait")).count()),
        reg.GetBool("force"), tags.c_str(), args.size());
    return Ok();
  });
  return cmd;
}

// The two failing commands differ only in name and in whether their error is silenced.
std::unique_ptr<Command> failCommand(const std::string& name, bool silence) {
  auto cmd = std::make_unique<Command>(name);
  cmd->SilenceErrors(silence);
  cmd->Run([](Command&, const std::vector<std::string>&) -> Status { return Fail("it failed"); });
  return cmd;
}

}  // namespace

int main(int argc, char** argv) {
  Command root("cli-demo");
  root.Version("1.2.3");
  root.PersistentPreRun([](Command&, const std::vector<std::string>&) {
    level = cli::Registry::Get().GetString("mode");
  });
  auto& mode = root.AddPersistentFlag("mode", FlagType::String, "info", "the mode");
  cli::Registry::Get().BindFlag("mode", &mode);
  cli::Registry::Get().BindEnv("mode", "MODE");
  root.RegisterFlagCompletion("mode",
                              [](Command&, const std::vector<std::string>&, const std::string&) {
                                return cli::Completions{{"info", "debug", "error"}};
                              });
  root.AddCommand(showCommand());
  root.AddCommand(failCommand("fail", false));
  root.AddCommand(failCommand("quietfail", true));

  auto get = std::make_unique<Command>("get");
  get->SilenceErrors(true).PersistentPreRun([](Command&, const std::vector<std::string>&) {});
  get->AddPersistentFlag("filter", FlagType::StringList, "", "filters");
  get->AddCommand(showCommand());
  // Ownership passes to the root here, so the group's flag and subcommand have to be added
  // beforehand.
  root.AddCommand(std::move(get));

  // Leaves out the program's name.
  std::vector<std::string> args(argv + 1, argv + argc);
  return cli::Execute(root, args);
}
