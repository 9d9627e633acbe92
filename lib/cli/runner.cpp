// The only translation unit that includes CLI11: it mirrors the command tree
// into CLI11 apps, parses, and hands the values back to the tree's flags.
#include "lib/cli/runner.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>

#include "lib/cli/complete.h"
#include "lib/cli/registry.h"
#include "lib/cli/suggest.h"

namespace vorlane::cli {

namespace {

struct Mirror {
  // Storage CLI11 writes into, one per declared flag.
  std::map<Flag*, std::vector<std::string>> values;
  std::map<CLI::App*, Command*> commands;
  std::map<CLI::App*, std::vector<std::string>> positionals;
  std::map<CLI::App*, std::vector<std::string>> help;
  std::vector<std::string> version;
};

std::string optionName(const Flag& f) {
  std::string n;
  if (f.shorthand) n = std::string("-") + f.shorthand + ",";
  return n + "--" + f.name;
}

void addFlag(CLI::App* app, Flag& f, Mirror& m) {
  auto& store = m.values[&f];
  if (f.type == FlagType::Bool) {
    app->add_flag(optionName(f), store);
  } else {
    app->add_option(optionName(f), store)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
}

void mirrorOne(Command& cmd, CLI::App* app, Mirror& m) {
  m.commands[app] = &cmd;
  app->set_help_flag();
  app->fallthrough();
  app->allow_extras(cmd.Parent() == nullptr);
  app->add_flag("-h,--help", m.help[app]);
  if (cmd.Parent() == nullptr && !cmd.VersionText().empty())
    app->add_flag("-v,--version", m.version);
  for (auto& f : cmd.LocalFlags()) addFlag(app, f, m);
  for (auto& f : cmd.PersistentFlags()) addFlag(app, f, m);
  if (cmd.Runnable() && cmd.Parent() != nullptr)
    app->add_option("args", m.positionals[app])->expected(0, -1);
}

// Mirrors only the commands the arguments name, root first: building the
// whole tree into CLI11 would cost every start-up far more than parsing.
void mirrorPath(const std::vector<Command*>& path, CLI::App* root, Mirror& m) {
  CLI::App* app = root;
  mirrorOne(*path[0], app, m);
  for (size_t i = 1; i < path.size(); ++i) {
    app = app->add_subcommand(path[i]->Name(), path[i]->ShortHelp());
    for (auto& a : path[i]->AliasList()) app->alias(a);
    mirrorOne(*path[i], app, m);
  }
}

// The command path the arguments select: sub-command words up to the first
// word that names none, skipping flags and their values.
std::vector<Command*> commandPath(Command& root, const std::vector<std::string>& args) {
  std::vector<Command*> path{&root};
  Command* cmd = &root;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& w = args[i];
    if (w == "--") break;
    if (w.size() > 1 && w[0] == '-') {
      const bool isLong = w.rfind("--", 0) == 0;
      const bool attached = isLong ? w.find('=') != std::string::npos : w.size() > 2;
      Flag* f = isLong ? cmd->LookupFlag(w.substr(2, w.find('=') - 2)) : cmd->LookupShorthand(w[1]);
      if (f && f->type != FlagType::Bool && !attached) ++i;
      continue;
    }
    Command* child = cmd->FindChild(w);
    if (!child || child->Name() == kCompleteCommand) break;
    path.push_back(child);
    cmd = child;
  }
  return path;
}

// The command line as CLI11 should read it, and where "--" ends the flags (npos when it
// does not: the words after it are positional arguments, whatever they look like).
// "-o=json" means "-o json", as kubectl's users write it; CLI11 would take "=json" for the
// value, so it is rewritten to the long form, which also carries a boolean's "=false".
struct Words {
  std::vector<std::string> args;
  size_t mark = std::string::npos;
};

Words readWords(Command& leaf, std::vector<std::string> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string& w = args[i];
    if (w == "--") return {std::move(args), i};
    if (w.size() < 2 || w[0] != '-') continue;
    if (w[1] == '-') {
      Flag* f = leaf.LookupFlag(w.substr(2, w.find('=') - 2));
      if (f && f->type != FlagType::Bool && w.find('=') == std::string::npos) ++i;
      continue;
    }
    Flag* f = leaf.LookupShorthand(w[1]);
    if (!f) continue;
    if (w.size() > 2 && w[2] == '=')
      w = "--" + f->name + w.substr(2);
    else if (w.size() == 2 && f->type != FlagType::Bool)
      ++i;  // the next word is its value
  }
  return {std::move(args), std::string::npos};
}

CLI::App* selected(CLI::App* app) {
  for (;;) {
    auto subs = app->get_subcommands();
    if (subs.empty()) return app;
    app = subs.front();
  }
}

std::string flagLabel(const Flag& f) { return "--" + f.name; }

Status validateFlag(const Flag& f) {
  for (const auto& v : f.values) {
    Status st = Ok();
    switch (f.type) {
      case FlagType::Bool: {
        auto r = ParseBool(v);
        if (!r) st = Fail(r.error());
        break;
      }
      case FlagType::Int: {
        auto r = ParseInt(v);
        if (!r) st = Fail(r.error());
        break;
      }
      case FlagType::Duration: {
        auto r = ParseDuration(v);
        if (!r) st = Fail(r.error());
        break;
      }
      default:
        break;
    }
    if (!st)
      return Fail("invalid argument \"" + v + "\" for \"" + flagLabel(f) +
                  "\" flag: " + st.error().message);
  }
  return Ok();
}

std::string describeParseError(const CLI::ParseError& e) {
  std::string what = e.what();
  if (e.get_name() == "ArgumentMismatch") {
    auto colon = what.find(':');
    if (colon != std::string::npos && what.rfind("-", 0) == 0)
      return "flag needs an argument: " + what.substr(0, colon);
  }
  return what;
}

int successStatus = 0;

void printError(const Error& err) {
  std::string line = "Error: " + err.message + "\n";
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// A failure of the command's own run; the command may silence it (it has logged its own).
int report(Command& cmd, const Error& err) {
  if (!cmd.SilencesErrors() && !cmd.Root().SilencesErrors()) printError(err);
  return 255;
}

// A mistyped command line (flag, value, command name): nothing else tells the user what went
// wrong, so no silence switch hides it.
int reportUsage(const Error& err) {
  printError(err);
  return 255;
}

// Output still buffered, or a write that failed earlier, must not end as success: a full disk
// would otherwise leave an empty or cut file behind a zero exit status.
int finishOutput(int code) {
  if (code != 0) return code;  // the failure is reported already
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  int err = errno;
  if (flushed && !std::ferror(stdout)) return code;
  std::string line = "Error: cannot write to standard output";
  if (err != 0) line += std::string(": ") + std::strerror(err);
  line += "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 255;
}

// "help a b" is "a b --help", unless the program has a command named help.
std::vector<std::string> helpAsFlag(Command& root, const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "help" || root.FindChild("help") != nullptr) return args;
  std::vector<std::string> out(args.begin() + 1, args.end());
  out.push_back("--help");
  return out;
}

int execute(Command& root, const std::vector<std::string>& given) {
  if (!given.empty() && given[0] == kCompleteCommand)
    return RunCompletion(root, std::vector<std::string>(given.begin() + 1, given.end()));

  Mirror m;
  CLI::App app(root.ShortHelp(), root.Name());
  const std::vector<Command*> path = commandPath(root, given);
  const auto [args, mark] = readWords(*path.back(), given);
  mirrorPath(path, &app, m);

  std::vector<std::string> afterMark;
  if (mark != std::string::npos)
    afterMark.assign(args.begin() + static_cast<long>(mark) + 1, args.end());
  std::vector<std::string> reversed(
      args.rbegin() + static_cast<long>(mark == std::string::npos ? 0 : args.size() - mark),
      args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return reportUsage(Error(describeParseError(e)));
  }

  CLI::App* leafApp = selected(&app);
  Command& cmd = *m.commands[leafApp];
  for (auto& [flag, store] : m.values) {
    flag->values = store;
    flag->changed = !store.empty();
  }

  for (const auto& extra : app.remaining()) {
    if (extra.size() > 1 && extra[0] == '-') return reportUsage(Error("unknown flag: " + extra));
  }
  // A word that names no sub-command of a group is a typo, not a request for help: a script
  // must not carry on after it.
  std::vector<std::string> words = app.remaining();
  words.insert(words.end(), afterMark.begin(), afterMark.end());
  if (!cmd.Runnable() && !words.empty())
    return reportUsage(Error(UnknownCommandText(cmd, words.front())));
  if (!m.help[leafApp].empty() || (!m.help[&app].empty())) {
    PrintHelp(cmd);
    return 0;
  }
  if (&cmd == &root && !m.version.empty()) {
    std::printf("%s version %s\n", root.Name().c_str(), root.VersionText().c_str());
    return 0;
  }
  for (auto& [flag, store] : m.values) {
    if (!flag->changed) continue;
    if (auto st = validateFlag(*flag); !st) return reportUsage(st.error());
  }

  if (!cmd.Runnable()) {
    PrintHelp(cmd);
    return 0;
  }

  std::vector<std::string> positional = m.positionals[leafApp];
  positional.insert(positional.end(), afterMark.begin(), afterMark.end());
  for (Command* c = &cmd; c != nullptr; c = c->Parent()) {
    if (c->PersistentPreRunFn()) {
      c->PersistentPreRunFn()(cmd, positional);
      break;
    }
  }
  // Several commands share a key: the one that runs binds it, and its variable.
  for (auto& f : cmd.LocalFlags()) {
    if (f.key.empty()) continue;
    (void)Registry::Get().BindFlag(f.key, &f);
    if (!f.env.empty()) (void)Registry::Get().BindEnv(f.key, f.env);
  }
  if (cmd.PreRunFn()) cmd.PreRunFn()(cmd, positional);
  Status st = cmd.RunFn()(cmd, positional);
  std::fflush(stdout);
  if (!st) return report(cmd, st.error());
  return 0;
}

}  // namespace

int Execute(Command& root, const std::vector<std::string>& args) {
  int code = finishOutput(execute(root, helpAsFlag(root, args)));
  return code == 0 ? successStatus : code;
}

void SetSuccessStatus(int status) { successStatus = status; }

}  // namespace vorlane::cli
