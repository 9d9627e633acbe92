#include <cstdio>

#include "cmd/root.h"
#include "lib/cli/complete.h"

namespace vorlane::cmd {

namespace {

constexpr const char* kExample =
    "For bash:\n echo 'source <(vorlane-cli completion bash)' >>~/.bashrc\n or\n vorlane-cli "
    "completion bash > /etc/bash_completion.d/vorlane-cli\n\nFor ZSH:\n source <(vorlane-cli "
    "completion zsh)";

void writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::unique_ptr<cli::Command> completionCommand(cli::Command& root) {
  auto cmd = std::make_unique<cli::Command>("completion [bash|zsh]");
  cmd->Short("Generate completion script").Example(kExample);
  cmd->ValidArgs([](cli::Command&, const std::vector<std::string>& args, const std::string&) {
    if (!args.empty()) return cli::Completions{{}, cli::Directive::NoFileComp};
    return cli::Completions{{"bash", "zsh"}, cli::Directive::NoFileComp};
  });
  cli::Command* rootRef = &root;
  cmd->Run([rootRef](cli::Command&, const std::vector<std::string>& args) -> Status {
    if (args.empty()) return Fail("specify a shell: vorlane-cli completion [bash|zsh]");
    if (args[0] == "zsh") writeOut(cli::ZshCompletionScript(rootRef->Name()));
    else if (args[0] == "bash") writeOut(cli::BashCompletionScript(rootRef->Name()));
    return Ok();
  });
  return cmd;
}

}  // namespace vorlane::cmd
