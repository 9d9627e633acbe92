/*
 * Renders a command's help as one string and prints it to standard output. HelpText puts the
 * sections in order and takes their content from the usage, flag and child listings, which leave
 * out hidden entries. Flags are gathered as copies, so sorting them and adding the built-in ones
 * leaves the command's own lists untouched. Both column printers first measure the widest left
 * side and then pad the others to it.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/cli/help_parts.h"
#include "lib/cli/runner.h"

namespace vorlane::cli {

namespace {

void printFlags(std::string& out, const std::vector<Flag>& flags) {
  std::vector<std::string> left;
  size_t width = 0;
  for (const auto& f : flags) {
    // Six spaces stand in for "  -x, ", so long names line up whether or not a flag has a
    // shorthand.
    std::string l =
        f.shorthand ? std::string("  -") + f.shorthand + ", --" + f.name : "      --" + f.name;
    auto t = FlagTypeName(f);
    if (!t.empty()) l += " " + t;
    width = std::max(width, l.size());
    left.push_back(std::move(l));
  }
  for (size_t i = 0; i < flags.size(); ++i) {
    // The widest entry gets three spaces before its help. With a width of 21, a left side of 12
    // characters gets 21 - 12 + 3 = 12.
    out += left[i] + std::string(width - left[i].size() + 3, ' ') + flags[i].help +
           FlagDefaultText(flags[i]) + "\n";
  }
}

// The --help and --version flags every listing shows, though no command declares them.
Flag builtInFlag(const std::string& name, char shorthand, const std::string& command) {
  Flag f;
  f.name = name;
  f.shorthand = shorthand;
  f.type = FlagType::Bool;
  f.help = name + " for " + command;
  return f;
}

// Topic() also sets the hidden mark, which keeps topics out of the ordinary listing. A command
// that is hidden but no topic appears in neither list.
std::vector<Command*> sortedChildren(const Command& cmd, bool topics) {
  std::vector<Command*> out;
  for (auto& c : cmd.Children())
    if (topics ? c->IsTopic() : !c->IsHidden()) out.push_back(c.get());
  std::sort(out.begin(), out.end(), [](Command* a, Command* b) { return a->Name() < b->Name(); });
  return out;
}

void listCommands(std::string& out, const std::string& title, const std::vector<Command*>& cmds,
                  const std::string& prefix) {
  if (cmds.empty()) return;
  size_t width = 0;
  // The prefix is part of the measured name, since topics are listed with the full command path in
  // front.
  for (auto* c : cmds) width = std::max(width, (prefix + c->Name()).size());
  out += "\n" + title + ":\n";
  for (auto* c : cmds) {
    std::string name = prefix + c->Name();
    out += "  " + name;
    // A command with no description ends after its name, without trailing spaces.
    if (!c->OneLine().empty()) out.append(width - name.size() + 3, ' ').append(c->OneLine());
    out += "\n";
  }
}

}  // namespace

std::string FlagTypeName(const Flag& f) {
  switch (f.type) {
    case FlagType::String:
      return "string";
    // An empty name makes printFlags leave out the type word for a Bool.
    case FlagType::Bool:
      return "";
    case FlagType::Int:
      return "int";
    case FlagType::Duration:
      return "duration";
    case FlagType::StringList:
      return "strings";
  }
  return "";
}

// Defaults that equal the type's zero are left out, but the comparison is by text: a Duration
// default of "0s" is dropped, while "0" shows as (default 0).
std::string FlagDefaultText(const Flag& f) {
  if (f.type == FlagType::Bool) return f.defaultValue == "true" ? " (default true)" : "";
  if (f.type == FlagType::StringList)
    return f.defaultValue.empty() ? "" : " (default [" + f.defaultValue + "])";
  if (f.defaultValue.empty() || (f.type == FlagType::Int && f.defaultValue == "0") ||
      (f.type == FlagType::Duration && f.defaultValue == "0s"))
    return "";
  return f.type == FlagType::String ? " (default \"" + f.defaultValue + "\")"
                                    : " (default " + f.defaultValue + ")";
}

std::vector<std::string> UsageLines(Command& cmd) {
  std::vector<std::string> out;
  // Use() already begins with the command's name, so only the parent's path goes in front: "get
  // NAME" under "prog" gives "prog get NAME [flags]".
  std::string parentPath = cmd.Parent() ? cmd.Parent()->CommandPath() + " " : "";
  std::string args = cmd.ArgumentsText().empty() ? "" : " " + std::string(cmd.ArgumentsText());
  if (cmd.Runnable()) out.push_back(parentPath + cmd.Use() + args + " [flags]");
  // A runnable command with visible children gets both lines; one with neither gets none.
  if (!VisibleCommands(cmd).empty()) out.push_back(cmd.CommandPath() + " [command]");
  return out;
}

std::vector<Flag> OwnFlags(Command& cmd) {
  std::vector<Flag> out;
  for (auto& f : cmd.LocalFlags())
    if (!f.hidden) out.push_back(f);
  for (auto& f : cmd.PersistentFlags())
    if (!f.hidden) out.push_back(f);
  // Added before the sort, so the built-in flags take their alphabetical place among the declared
  // ones. The version flag is shown only on a root command that has a version text.
  out.push_back(builtInFlag("help", 'h', cmd.Name()));
  if (!cmd.Parent() && !cmd.VersionText().empty())
    out.push_back(builtInFlag("version", 'v', cmd.Name()));
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return out;
}

std::vector<Flag> InheritedFlags(Command& cmd) {
  // This list includes the built-in help flag, so an ancestor's persistent flag named "help" is
  // dropped too.
  auto own = OwnFlags(cmd);
  // A flag of the command's own hides an ancestor's flag of the same name.
  auto shadowed = [&own](const Flag& f) {
    return std::any_of(own.begin(), own.end(), [&f](const Flag& l) { return l.name == f.name; });
  };
  std::vector<Flag> out;
  // Starts at the parent, because OwnFlags already lists this command's persistent flags. Local
  // flags of ancestors don't carry down.
  for (Command* p = cmd.Parent(); p; p = p->Parent())
    for (auto& f : p->PersistentFlags())
      if (!f.hidden && !shadowed(f)) out.push_back(f);
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return out;
}

std::vector<Command*> VisibleCommands(const Command& cmd) { return sortedChildren(cmd, false); }
std::vector<Command*> HelpTopics(const Command& cmd) { return sortedChildren(cmd, true); }

std::string HelpText(Command& cmd) {
  // A topic is its text alone.
  if (cmd.IsTopic())
    return cmd.LongHelp().empty() ? std::string(cmd.OneLine()) + "\n" : cmd.LongHelp();
  std::string out;
  // The long help wins over the short help, and that over the summary. The view refers to text
  // that outlives this call, not to a temporary.
  const std::string_view desc = cmd.LongHelp().empty() ? cmd.OneLine() : cmd.LongHelp();
  if (!desc.empty()) out.append(desc).append("\n\n");
  auto visible = VisibleCommands(cmd);

  out += "Usage:\n";
  for (const auto& line : UsageLines(cmd)) out += "  " + line + "\n";
  if (!cmd.AliasList().empty()) {
    out += "\nAliases:\n  " + cmd.Name();
    for (auto& a : cmd.AliasList()) out += ", " + a;
    out += "\n";
  }
  if (!cmd.ExampleText().empty()) out += "\nExamples:\n" + cmd.ExampleText() + "\n";
  listCommands(out, "Available Commands", visible, "");

  // Needs no check for an empty list, because OwnFlags returns at least the help flag.
  out += "\nFlags:\n";
  printFlags(out, OwnFlags(cmd));
  if (auto inherited = InheritedFlags(cmd); !inherited.empty()) {
    out += "\nGlobal Flags:\n";
    printFlags(out, inherited);
  }
  listCommands(out, "Additional help topics", HelpTopics(cmd), cmd.CommandPath() + " ");
  if (!visible.empty())
    out += "\nUse \"" + cmd.CommandPath() +
           " [command] --help\" for more information about a command.\n";
  return out;
}

void PrintHelp(Command& cmd) {
  std::string out = HelpText(cmd);
  // Written by length and not as a format, so a percent sign in a help text comes out as it is.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vorlane::cli
