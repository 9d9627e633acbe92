/*
 * Works out what the shell may offer for the last word typed and prints it. Complete walks the
 * earlier words down the command tree, storing flag values on the flags and collecting positional
 * arguments, then chooses between flag values, flag names, subcommands and the command's own
 * argument completion. Because it writes to the flags, a second call on the same tree sees the
 * values of the first. RunCompletion wraps it with standard output diverted and an optional timer,
 * whose limit must be set beforehand and whose handler shares the reply descriptor.
 */
#include "lib/cli/complete.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vorlane::cli {

namespace {

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

std::chrono::milliseconds deadline{0};
// The signal handler reads this, hence the type that can be read whole at any moment.
volatile sig_atomic_t replyFd = STDOUT_FILENO;

// May interrupt the program anywhere, even inside malloc or stdio, so it uses only write and
// _exit, which are allowed in a signal handler. The 4 is Directive::NoFileComp, and _exit leaves
// buffered output unflushed.
void onDeadline(int) {
  static const char kNothing[] = ":4\n";
  ssize_t ignored = write(replyFd, kNothing, sizeof kNothing - 1);
  (void)ignored;
  _exit(0);
}

// The repeat interval stays zero, so the timer fires once: 1500 ms becomes 1 s and 500000 us. A
// limit of 0 disarms it.
void armDeadline(std::chrono::milliseconds limit) {
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(limit.count() / 1000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000);
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// An unknown flag counts as taking no value, so the word after it is read as an ordinary word.
bool takesValue(const Flag* f) { return f != nullptr && f->type != FlagType::Bool; }

// Looks "--name" or "-x" up; returns the flag and whether the value is attached.
Flag* flagOf(Command& cmd, const std::string& word, bool* attached) {
  *attached = false;
  if (startsWith(word, "--")) {
    std::string name = word.substr(2);
    auto eq = name.find('=');
    if (eq != std::string::npos) {
      *attached = true;
      name = name.substr(0, eq);
    }
    return cmd.LookupFlag(name);
  }
  if (word.size() >= 2 && word[0] == '-') {
    if (word.size() > 2) *attached = true;
    return cmd.LookupShorthand(word[1]);
  }
  return nullptr;
}

std::vector<Flag*> visibleFlags(Command& cmd) {
  std::vector<Flag*> out;
  for (auto& f : cmd.LocalFlags())
    if (!f.hidden) out.push_back(&f);
  for (Command* c = &cmd; c; c = c->Parent())
    for (auto& f : c->PersistentFlags())
      if (!f.hidden) out.push_back(&f);
  return out;
}

Completions flagValues(Command& cmd, Flag* flag, const std::vector<std::string>& args,
                       const std::string& current) {
  if (!flag || !flag->completion) return {};
  return flag->completion(cmd, args, current);
}

// Flags typed before the word being completed count, as in a real run: a
// completion function may read them (--project) through the registry.
void setValue(Flag* f, const std::string& value) {
  f->changed = true;
  f->values.push_back(value);
}

// Expects a Bool flag or a word that carries its value. "--out=a=b" gives "a=b", since the first
// '=' splits; "-n=5" and "-n5" both give "5".
std::string attachedValue(const std::string& word, const Flag* f) {
  if (f->type == FlagType::Bool && word.find('=') == std::string::npos) return "true";
  if (word.rfind("--", 0) == 0) return word.substr(word.find('=') + 1);
  return word.size() > 2 && word[2] == '=' ? word.substr(3) : word.substr(2);
}

void keepPrefix(Completions& c, const std::string& prefix) {
  std::erase_if(c.values, [&](const std::string& v) { return !startsWith(v, prefix); });
}

}  // namespace

Completions Complete(Command& root, const std::vector<std::string>& words) {
  if (words.empty()) return {};
  const std::string current = words.back();
  Command* cmd = &root;
  std::vector<std::string> args;
  Flag* pending = nullptr;  // a flag waiting for its value
  bool dashdash = false;
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& w = words[i];
    if (pending) {
      // Shells that split "--flag=value" at '=' hand the '=' over as a word.
      if (w != "=") {
        setValue(pending, w);
        pending = nullptr;
      }
      continue;
    }
    if (!dashdash && w == "--") {
      dashdash = true;
      continue;
    }
    if (!dashdash && w.size() > 1 && w[0] == '-') {
      bool attached;
      Flag* f = flagOf(*cmd, w, &attached);
      if (takesValue(f) && !attached)
        pending = f;
      else if (f)
        setValue(f, attachedValue(w, f));
      continue;
    }
    // Subcommands are followed only until the first positional argument; from then on a word equal
    // to a child's name is just another argument.
    if (args.empty() && !dashdash) {
      if (Command* child = cmd->FindChild(w)) {
        cmd = child;
        continue;
      }
    }
    args.push_back(w);
  }

  Completions out;
  if (pending) {
    // With "--flag=" split into words, the '=' itself may be the word being completed, which means
    // an empty value.
    const std::string value = current == "=" ? "" : current;
    out = flagValues(*cmd, pending, args, value);
    keepPrefix(out, value);
    return out;
  }
  if (!dashdash && startsWith(current, "-")) {
    auto eq = current.find('=');
    if (startsWith(current, "--") && eq != std::string::npos) {
      bool attached;
      Flag* f = flagOf(*cmd, current, &attached);
      // The flag part is put back because keepPrefix compares with the whole word: for "--out=ya"
      // the candidate "yaml" becomes "--out=yaml".
      std::string prefix = current.substr(0, eq + 1);
      Completions values = flagValues(*cmd, f, args, current.substr(eq + 1));
      out.directive = values.directive;
      for (auto& v : values.values) out.values.push_back(prefix + v);
      keepPrefix(out, current);
      return out;
    }
    for (Flag* f : visibleFlags(*cmd)) {
      out.values.push_back("--" + f->name + "\t" + f->help);
      if (f->shorthand && current.size() <= 2)
        out.values.push_back(std::string("-") + f->shorthand + "\t" + f->help);
    }
    out.values.push_back("--help\thelp for " + cmd->Name());
    out.directive = Directive::NoFileComp;
    keepPrefix(out, current);
    std::sort(out.values.begin(), out.values.end());
    return out;
  }
  if (args.empty() && !cmd->Children().empty()) {
    // Names only: an alias beside its name is a second word for one choice. Aliases are
    // offered only when no name fits what is typed, so a typed alias still completes.
    for (auto& child : cmd->Children())
      if (!child->IsHidden() && startsWith(child->Name(), current))
        out.values.push_back(child->Name() + "\t" + child->ShortHelp());
    if (out.values.empty()) {
      for (auto& child : cmd->Children()) {
        if (child->IsHidden()) continue;
        for (auto& a : child->AliasList())
          if (startsWith(a, current)) out.values.push_back(a + "\t" + child->ShortHelp());
      }
    }
    std::sort(out.values.begin(), out.values.end());
    out.directive = Directive::NoFileComp;
  }
  if (cmd->ValidArgsFunc()) {
    // These candidates follow the sorted subcommands in the order the function gave them, and its
    // directive replaces the one set above.
    Completions more = cmd->ValidArgsFunc()(*cmd, args, current);
    out.values.insert(out.values.end(), more.values.begin(), more.values.end());
    out.directive = more.directive;
  }
  keepPrefix(out, current);
  return out;
}

void SetCompletionDeadline(std::chrono::milliseconds limit) { deadline = limit; }

int RunCompletion(Command& root, const std::vector<std::string>& words) {
  // Completion functions may reach code that writes to standard output; keep
  // everything but the candidates away from the shell.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && devnull >= 0) dup2(devnull, STDOUT_FILENO);
  if (devnull >= 0) close(devnull);

  if (deadline.count() > 0) {
    // Standard output may now lead to /dev/null, so the handler must answer on the saved
    // descriptor. This and the handler are set before the timer starts, as an unhandled SIGALRM
    // would kill the process.
    replyFd = saved >= 0 ? saved : STDOUT_FILENO;
    struct sigaction action {};
    action.sa_handler = onDeadline;
    sigaction(SIGALRM, &action, nullptr);
    armDeadline(deadline);
  }
  // Complete offers nothing for an empty list, so no words at all are treated as one empty word.
  std::vector<std::string> w = words.empty() ? std::vector<std::string>{""} : words;
  Completions c = Complete(root, w);
  // Stopped before the real reply is written, or the handler could add a second directive line to
  // it.
  if (deadline.count() > 0) armDeadline(std::chrono::milliseconds(0));

  // Pushes out what completion functions left in the buffer while it still goes to /dev/null;
  // after the dup2 it would reach the shell.
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  std::string out;
  for (auto& v : c.values) {
    // A candidate must stay on one line.
    if (v.find('\n') != std::string::npos) continue;
    out += v + "\n";
  }
  out += ":" + std::to_string(static_cast<int>(c.directive)) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace vorlane::cli
