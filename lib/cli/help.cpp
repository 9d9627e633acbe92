#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/cli/runner.h"

namespace vorlane::cli {

namespace {

std::string typeName(const Flag& f) {
  switch (f.type) {
    case FlagType::String:
      return "string";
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

std::string defaultText(const Flag& f) {
  if (f.type == FlagType::Bool) return f.defaultValue == "true" ? " (default true)" : "";
  if (f.type == FlagType::StringList)
    return f.defaultValue.empty() ? "" : " (default [" + f.defaultValue + "])";
  if (f.defaultValue.empty() || (f.type == FlagType::Int && f.defaultValue == "0") ||
      (f.type == FlagType::Duration && f.defaultValue == "0s"))
    return "";
  return f.type == FlagType::String ? " (default \"" + f.defaultValue + "\")"
                                    : " (default " + f.defaultValue + ")";
}

void printFlags(std::string& out, const std::vector<const Flag*>& flags) {
  std::vector<std::string> left;
  size_t width = 0;
  for (auto* f : flags) {
    std::string l =
        f->shorthand ? std::string("  -") + f->shorthand + ", --" + f->name : "      --" + f->name;
    auto t = typeName(*f);
    if (!t.empty()) l += " " + t;
    width = std::max(width, l.size());
    left.push_back(std::move(l));
  }
  for (size_t i = 0; i < flags.size(); ++i) {
    out += left[i] + std::string(width - left[i].size() + 3, ' ') + flags[i]->help +
           defaultText(*flags[i]) + "\n";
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

}  // namespace

std::string HelpText(Command& cmd) {
  std::string out;
  const std::string& desc = cmd.LongHelp().empty() ? cmd.ShortHelp() : cmd.LongHelp();
  if (!desc.empty()) out += desc + "\n\n";
  std::vector<Command*> visible;
  for (auto& c : cmd.Children())
    if (!c->IsHidden()) visible.push_back(c.get());
  std::sort(visible.begin(), visible.end(),
            [](Command* a, Command* b) { return a->Name() < b->Name(); });

  out += "Usage:\n";
  std::string parentPath = cmd.Parent() ? cmd.Parent()->CommandPath() + " " : "";
  if (cmd.Runnable()) out += "  " + parentPath + cmd.Use() + " [flags]\n";
  if (!visible.empty()) out += "  " + cmd.CommandPath() + " [command]\n";
  if (!cmd.AliasList().empty()) {
    out += "\nAliases:\n  " + cmd.Name();
    for (auto& a : cmd.AliasList()) out += ", " + a;
    out += "\n";
  }
  if (!cmd.ExampleText().empty()) out += "\nExamples:\n" + cmd.ExampleText() + "\n";
  if (!visible.empty()) {
    size_t width = 0;
    for (auto* c : visible) width = std::max(width, c->Name().size());
    out += "\nAvailable Commands:\n";
    for (auto* c : visible) {
      out += "  " + c->Name();
      if (!c->ShortHelp().empty())
        out += std::string(width - c->Name().size() + 3, ' ') + c->ShortHelp();
      out += "\n";
    }
  }

  Flag helpFlag = builtInFlag("help", 'h', cmd.Name());
  std::vector<const Flag*> local;
  for (auto& f : cmd.LocalFlags())
    if (!f.hidden) local.push_back(&f);
  for (auto& f : cmd.PersistentFlags())
    if (!f.hidden) local.push_back(&f);
  local.push_back(&helpFlag);
  Flag versionFlag = builtInFlag("version", 'v', cmd.Name());
  if (!cmd.Parent() && !cmd.VersionText().empty()) local.push_back(&versionFlag);
  std::sort(local.begin(), local.end(), [](auto* a, auto* b) { return a->name < b->name; });
  out += "\nFlags:\n";
  printFlags(out, local);

  std::vector<const Flag*> inherited;
  // A flag of the command's own hides an ancestor's flag of the same name.
  auto shadowed = [&local](const Flag& f) {
    return std::any_of(local.begin(), local.end(),
                       [&f](const Flag* l) { return l->name == f.name; });
  };
  for (Command* p = cmd.Parent(); p; p = p->Parent())
    for (auto& f : p->PersistentFlags())
      if (!f.hidden && !shadowed(f)) inherited.push_back(&f);
  if (!inherited.empty()) {
    std::sort(inherited.begin(), inherited.end(),
              [](auto* a, auto* b) { return a->name < b->name; });
    out += "\nGlobal Flags:\n";
    printFlags(out, inherited);
  }
  if (!visible.empty())
    out += "\nUse \"" + cmd.CommandPath() +
           " [command] --help\" for more information about a command.\n";
  return out;
}

void PrintHelp(Command& cmd) {
  std::string out = HelpText(cmd);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vorlane::cli
