#include "cmd/utils/kube/kube.h"

#include <unistd.h>

#include <cstdio>

#include "cmd/root.h"
#include "cmd/utils/http_client.h"
#include "cmd/utils/runner/runner.h"

namespace vorlane::utils {

namespace {

#if defined(__aarch64__)
constexpr const char* kArch = "arm64";
#elif defined(__x86_64__)
constexpr const char* kArch = "amd64";
#else
constexpr const char* kArch = "unknown";
#endif

// A plugin's prompts and warnings reach the user as it writes them; only its
// standard output is read.
kube::PluginOutcome toOutcome(const process::Outcome& o) { return {o.exitCode, o.out}; }

Result<kube::PluginOutcome> runPlugin(const kube::PluginCall& call) {
  process::Options options;
  options.env = call.env;
  options.inheritInput = call.interactive;
  options.onErrLine = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  };
  auto outcome = runner::Runner().Run(call.argv, options);
  if (!outcome) return Fail(outcome.error());
  return toOutcome(*outcome);
}

}  // namespace

Result<std::unique_ptr<kube::Client>> NewKubeClient() {
  auto config = kube::LoadClientConfig(kube::ProcessEnv());
  if (!config) return Fail(config.error());
  kube::ClientOptions options;
  options.runPlugin = runPlugin;
  options.stdinIsTerminal = ::isatty(STDIN_FILENO) == 1;
  options.readTimeout = ReadTimeoutSetting();
  options.userAgent = std::string("vorlane-cli/") + cmd::kVersion + " (linux/" + kArch + ")";
  return std::make_unique<kube::Client>(std::move(*config), std::move(options));
}

}  // namespace vorlane::utils
