// A small command tree in the shape of the program's command families: each
// family builds Commands, and the runner parses the process arguments with
// CLI11 against this tree.
#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::cli {

class Command;

enum class FlagType { String, Bool, Int, Duration, StringList };

// What a completion function hands back to the shell.
enum class Directive { Default = 0, NoFileComp = 4 };
struct Completions {
  std::vector<std::string> values;  // "value" or "value\tdescription"
  Directive directive = Directive::Default;
};
// (command, arguments typed so far, text being completed).
using CompletionFunc =
    std::function<Completions(Command&, const std::vector<std::string>&, const std::string&)>;

// One flag and, after parsing, its value.
struct Flag {
  std::string name;
  char shorthand = 0;
  FlagType type = FlagType::String;
  std::string defaultValue;  // text form; lists comma-separated
  std::string help;
  bool hidden = false;
  CompletionFunc completion;
  std::string env;  // the environment variable bound to it, for the help ("" = none)
  // The registry key a local flag (and its environment variable) is bound to
  // when its command runs ("" = none).
  std::string key;

  // Filled in by the parser.
  bool changed = false;
  std::vector<std::string> values;  // raw texts given on the command line
};

using RunFunc = std::function<Status(Command&, const std::vector<std::string>&)>;
using HookFunc = std::function<void(Command&, const std::vector<std::string>&)>;

class Command {
 public:
  // `use` is the usage line; its first word is the command's name.
  explicit Command(std::string use) : use_(std::move(use)), name_(use_.substr(0, use_.find(' '))) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Builder-style setters.
  Command& Short(std::string s) {
    short_ = std::move(s);
    return *this;
  }
  Command& Long(std::string s) {
    long_ = std::move(s);
    return *this;
  }
  // A long help made the first time it is asked for, for a text too costly to
  // make on every start.
  Command& LongFrom(std::string (*make)(Command& self)) {
    makeLong_ = make;
    return *this;
  }
  Command& Example(std::string s) {
    example_ = std::move(s);
    return *this;
  }
  Command& Aliases(std::vector<std::string> a) {
    aliases_ = std::move(a);
    return *this;
  }
  Command& Version(std::string v) {
    version_ = std::move(v);
    return *this;
  }
  Command& Run(RunFunc f) {
    run_ = std::move(f);
    return *this;
  }
  Command& PreRun(HookFunc f) {
    preRun_ = std::move(f);
    return *this;
  }
  Command& PersistentPreRun(HookFunc f) {
    persistentPreRun_ = std::move(f);
    return *this;
  }
  Command& SilenceErrors(bool on = true) {
    silenceErrors_ = on;
    return *this;
  }
  Command& ValidArgs(CompletionFunc f) {
    validArgs_ = std::move(f);
    return *this;
  }
  Command& Hidden(bool on = true) {
    hidden_ = on;
    return *this;
  }
  // The three texts below come from constant tables and are kept as views:
  // they must outlive the command.
  // One line saying what the command does: the manual page's NAME, and the
  // help's line wherever the command has no short help of its own.
  Command& Summary(std::string_view s) {
    summary_ = s;
    return *this;
  }
  // Examples for the manual page of a command whose help shows none.
  Command& ManualExample(std::string_view s) {
    manualExample_ = s;
    return *this;
  }
  // The positional arguments the usage line shows after the name, for a
  // command whose usage line does not already name them.
  Command& Arguments(std::string_view a) {
    arguments_ = a;
    return *this;
  }
  // A help topic: no command to run but a page of text (its long help) that
  // "help <name>" shows; listed apart from the commands.
  Command& Topic(bool on = true) {
    topic_ = on;
    hidden_ = on;
    return *this;
  }

  // Declares a local or persistent flag and returns it for further settings.
  Flag& AddFlag(std::string name, FlagType type, std::string def, std::string help,
                char shorthand = 0);
  Flag& AddPersistentFlag(std::string name, FlagType type, std::string def, std::string help,
                          char shorthand = 0);
  // Registers a value completion for a flag of this command (local or persistent).
  Status RegisterFlagCompletion(const std::string& flag, CompletionFunc f);

  Command& AddCommand(std::unique_ptr<Command> child);
  void AddCommands(std::vector<std::unique_ptr<Command>> children);

  // Looks a flag up on this command, then on the persistent flags of its ancestors.
  Flag* LookupFlag(const std::string& name);
  Flag* LookupShorthand(char c);
  Command* FindChild(const std::string& nameOrAlias);

  const std::string& Name() const { return name_; }
  std::string CommandPath() const;  // "vorlane-cli get db-rules"
  const std::string& Use() const { return use_; }
  const std::string& ShortHelp() const { return short_; }
  const std::string& LongHelp() const;
  const std::string& ExampleText() const { return example_; }
  std::string_view SummaryText() const { return summary_; }
  std::string_view ArgumentsText() const { return arguments_; }
  std::string_view ManualExampleText() const { return manualExample_; }
  // The short help, else the summary.
  std::string_view OneLine() const { return short_.empty() ? summary_ : std::string_view(short_); }
  bool IsTopic() const { return topic_; }
  const std::vector<std::string>& AliasList() const { return aliases_; }
  const std::string& VersionText() const { return version_; }
  bool Runnable() const { return static_cast<bool>(run_); }
  bool IsHidden() const { return hidden_; }
  bool SilencesErrors() const { return silenceErrors_; }
  Command* Parent() const { return parent_; }
  Command& Root();
  const std::vector<std::unique_ptr<Command>>& Children() const { return children_; }
  std::list<Flag>& LocalFlags() { return flags_; }
  std::list<Flag>& PersistentFlags() { return persistentFlags_; }
  const CompletionFunc& ValidArgsFunc() const { return validArgs_; }
  const RunFunc& RunFn() const { return run_; }
  const HookFunc& PreRunFn() const { return preRun_; }
  const HookFunc& PersistentPreRunFn() const { return persistentPreRun_; }

 private:
  std::string use_, name_, short_, example_, version_;
  std::string_view summary_, arguments_, manualExample_;
  mutable std::string long_;
  std::string (*makeLong_)(Command&) = nullptr;
  std::vector<std::string> aliases_;
  RunFunc run_;
  HookFunc preRun_, persistentPreRun_;
  CompletionFunc validArgs_;
  bool silenceErrors_ = false;
  bool hidden_ = false;
  bool topic_ = false;
  std::list<Flag> flags_, persistentFlags_;  // stable addresses, and nothing allocated for none
  std::vector<std::unique_ptr<Command>> children_;
  Command* parent_ = nullptr;
};

using Commands = std::vector<std::unique_ptr<Command>>;

// Parses a duration such as "2s", "500ms", "1m30s", "1h", "0".
Result<std::chrono::nanoseconds> ParseDuration(const std::string& text);
// Parses a signed 64-bit integer.
Result<long long> ParseInt(const std::string& text);
// "true"/"false" and the usual one-letter and numeric forms.
Result<bool> ParseBool(const std::string& text);

}  // namespace vorlane::cli
