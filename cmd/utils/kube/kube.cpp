#include "cmd/utils/kube/kube.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "cmd/utils/clock/clock.h"
#include "cmd/utils/http_client.h"
#include "cmd/utils/runner/runner.h"
#include "cmd/utils/tool.h"
#include "cmd/version.h"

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
  options.maxOutputBytes = process::kMaxOutputBytes;
  if (!call.interactive) {
    // A plugin that never ends is bounded as a silent server is; one that
    // talks with the user at the terminal keeps the terminal's process
    // group and as long as the user needs.
    double seconds = ServerHTTPSettings().readTimeout;
    options.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    options.ownProcessGroup = true;
  }
  options.onErrLine = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  };
  // The program is the kubeconfig's: no override, and a missing one keeps
  // the lookup's ENOENT for the credential's own message.
  if (auto found = FindTool({.name = call.argv.empty() ? "" : call.argv[0]}); !found)
    return Fail(found.error());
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
  // Through the clock seam, in steps short enough to notice a cancel soon.
  options.sleep = [](std::chrono::steady_clock::duration d, const std::atomic<bool>* cancel) {
    auto& clock = clock::Clock();
    for (auto until = clock.Now() + d; clock.Now() < until && !(cancel && cancel->load());)
      clock.SleepUntil(std::min(until, clock.Now() + std::chrono::milliseconds(20)));
  };
  options.userAgent = std::string("vorlane-cli/") + cmd::kVersion + " (linux/" + kArch + ")";
  return std::make_unique<kube::Client>(std::move(*config), std::move(options));
}

}  // namespace vorlane::utils
