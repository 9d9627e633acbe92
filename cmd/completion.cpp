/*
 * Writes shell completion scripts on request, and prepares the process for answering a completion.
 * completionCommand takes the shell from --shell or from the positional argument and sends the
 * script, made for the root command's name, to standard output. PrepareCompletionRun changes
 * process-wide state: two standard descriptors, the completion deadline and, when a cache time is
 * set, the shared transport client. It therefore has to run before the completion asks the server
 * anything.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cmd/root.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/paths.h"
#include "cmd/utils/transport/cache.h"
#include "lib/cli/complete.h"

namespace vorlane::cmd {

namespace {

constexpr const char* kExample =
    "For bash:\n echo 'source <(vorlane-cli completion bash)' >>~/.bashrc\n or\n vorlane-cli "
    "completion bash > /etc/bash_completion.d/vorlane-cli\n\nFor ZSH:\n source <(vorlane-cli "
    "completion zsh)";

struct CompletionOptions {
  std::string shell;  // "" = the argument names it
};

// One table both declares the flags and fills CompletionOptions, so a new option needs a field and
// a row here.
constexpr utils::FlagRow<CompletionOptions> kFlags[] = {
    {utils::Bind<&CompletionOptions::shell>,
     {.name = "shell",
      .help = "Writes the script for this shell: bash, zsh or fish "
              "(for fish: vorlane-cli completion --shell fish | source)"}},
};

void writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The shells --shell knows; the positional argument keeps its two.
Result<std::string> scriptFor(const std::string& shell, const std::string& prog) {
  if (shell == "bash") return cli::BashCompletionScript(prog);
  if (shell == "zsh") return cli::ZshCompletionScript(prog);
  if (shell == "fish") return cli::FishCompletionScript(prog);
  return Fail("unknown shell \"" + shell + "\" for --shell: use bash, zsh or fish");
}

// Seconds from the environment (fractions allowed); `fallback` when unset or
// not a number of at least `least`.
std::chrono::milliseconds secondsSetting(const char* name, double fallback, double least) {
  // The whole text must be a number: "1.5" gives 1500 ms, while "2s" stops at the s and keeps the
  // fallback. Infinity, NaN and values of a day (86400) or more keep it too.
  double seconds = fallback;
  if (const char* text = std::getenv(name); text && *text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end && *end == '\0' && std::isfinite(v) && v >= least && v < 86400) seconds = v;
  }
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
}

// Opened for reading and writing so that one helper serves both input and output descriptors. If
// the open fails, fd stays as it was.
void fromDevNull(int fd) {
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return;
  dup2(devnull, fd);
  close(devnull);
}

}  // namespace

void PrepareCompletionRun() {
  // No question can reach the user, and nothing but the candidates reaches the terminal.
  fromDevNull(STDIN_FILENO);
  fromDevNull(STDERR_FILENO);
  cli::SetCompletionDeadline(secondsSetting("VORLANE_COMPLETION_TIMEOUT", 2, 0.001));
  // Off unless asked for: by default a completion shows what the server says now.
  auto ttl = secondsSetting("VORLANE_COMPLETION_CACHE", 0, 0);
  // Tested after rounding to milliseconds, so a setting of 0.0004 counts as 0 and leaves the cache
  // off.
  if (ttl.count() > 0) {
    // The current client is taken out and moved into the caching one, which then takes its place.
    auto real = transport::SetClient(nullptr);
    transport::SetClient(
        transport::NewCachingClient(std::move(real), transport::CompletionCacheFile(), ttl));
  }
}

std::unique_ptr<cli::Command> completionCommand(cli::Command& root) {
  auto cmd = std::make_unique<cli::Command>("completion [bash|zsh]");
  cmd->Short("Generate completion script").Example(kExample);
  cmd->ValidArgs([](cli::Command&, const std::vector<std::string>& args, const std::string&) {
    if (!args.empty()) return cli::Completions{{}, cli::Directive::NoFileComp};
    return cli::Completions{{"bash", "zsh"}, cli::Directive::NoFileComp};
  });
  utils::DeclareFlags(*cmd, kFlags);
  (void)cmd->RegisterFlagCompletion(
      "shell", [](cli::Command&, const std::vector<std::string>&, const std::string&) {
        return cli::Completions{{"bash", "zsh", "fish"}, cli::Directive::NoFileComp};
      });
  // The handler keeps a plain pointer and reads the name when it runs, so the root must outlive
  // this command.
  cli::Command* rootRef = &root;
  cmd->Run([rootRef](cli::Command&, const std::vector<std::string>& args) -> Status {
    CompletionOptions o;
    utils::FillOptions(o, kFlags);
    const std::string& shell = o.shell;
    if (!shell.empty()) {
      if (!args.empty())
        return Fail("give the shell either as the argument or with --shell, not both");
      auto script = scriptFor(shell, rootRef->Name());
      if (!script) return Fail(script.error());
      writeOut(*script);
      return Ok();
    }
    if (args.empty()) return Fail("specify a shell: vorlane-cli completion [bash|zsh]");
    if (args[0] == "zsh")
      writeOut(cli::ZshCompletionScript(rootRef->Name()));
    else if (args[0] == "bash")
      writeOut(cli::BashCompletionScript(rootRef->Name()));
    return Ok();
  });
  return cmd;
}

}  // namespace vorlane::cmd
