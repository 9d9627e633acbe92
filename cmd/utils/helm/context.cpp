#include <cstdio>
#include <ctime>

#include "cmd/utils/helm/helm.h"
#include "cmd/utils/log.h"
#include "cmd/utils/runner/runner.h"
#include "cmd/utils/tool.h"

namespace vorlane::utils {

namespace {

constexpr std::string_view kErrorPrefix = "Error: ";
// In every debug line of helm, after its "file.go:NN:" source position.
constexpr std::string_view kDebugMark = ": [debug] ";

// helm's debug lines, with the date and time in front.
void writeDebugLine(std::string_view line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

// helm's own message: everything from its first "Error: " line on, without
// the prefix and without the debug lines that follow in debug mode (helm's
// reason often sits on the lines below the first); otherwise its last line
// of standard error and the exit status.
std::string failureText(const process::Outcome& out) {
  std::string_view err = out.err;
  std::string_view lastLine;
  std::string text;
  bool inError = false;
  while (!err.empty()) {
    size_t nl = err.find('\n');
    std::string_view line = err.substr(0, nl);
    err = nl == std::string_view::npos ? std::string_view() : err.substr(nl + 1);
    if (!inError && line.starts_with(kErrorPrefix)) {
      inError = true;
      text = line.substr(kErrorPrefix.size());
      continue;
    }
    if (inError) {
      if (line.find(kDebugMark) != std::string_view::npos) break;
      text += "\n";
      text += line;
    }
    if (!line.empty()) lastLine = line;
  }
  if (inError) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  text = "helm failed with exit status " + std::to_string(out.exitCode);
  if (!lastLine.empty()) text += ": " + std::string(lastLine);
  return text;
}

}  // namespace

Result<HelmContext> NewHelmContext() {
  auto program = FindTool({.name = "helm", .overrideVar = "VORLANE_HELM", .need = "helm 3"});
  if (!program) return Fail(program.error());
  return HelmContext{*program, GetLogLevel() == Level::Debug};
}

Result<process::Outcome> HelmContext::Run(std::vector<std::string> args,
                                          std::vector<std::string> positional,
                                          std::optional<std::string> input) const {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), std::make_move_iterator(args.begin()),
              std::make_move_iterator(args.end()));
  if (debug) argv.push_back("--debug");
  if (!positional.empty()) {
    argv.push_back("--");
    argv.insert(argv.end(), std::make_move_iterator(positional.begin()),
                std::make_move_iterator(positional.end()));
  }
  process::Options options;
  // helm and whatever it starts end with this process, and a request to end
  // this process reaches them first.
  options.ownProcessGroup = true;
  options.maxOutputBytes = process::kMaxOutputBytes;
  options.input = std::move(input);
  options.onErrLine = [this](std::string_view line) {
    if (line.starts_with(kErrorPrefix)) return;
    if (debug)
      writeDebugLine(line);
    else if (line.starts_with("WARNING: "))
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  if (debug) {
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    LogDebug("Running helm", {{"command", line}});
  }
  auto out = runner::Runner().Run(argv, options);
  if (!out) return Fail(out.error());
  if (!out->ok()) return Fail(failureText(*out));
  return out;
}

}  // namespace vorlane::utils
