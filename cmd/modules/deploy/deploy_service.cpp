/*
 * Takes a service from source to cluster: docker builds and pushes its image, then the service
 * file is applied. deployService checks its input files, asks ImageToBuild for the image name and
 * returns at the first step that fails, so nothing is applied unless the push succeeded. Both
 * docker calls go through docker(), which shows a StatusLine while the tool runs and returns
 * nothing on success or a DockerFailure for the caller to log.
 */
#include <optional>
#include <string>
#include <vector>

#include "cmd/modules/deploy/deploy.h"
#include "cmd/modules/deploy/service_image.h"
#include "cmd/modules/deploy/status_line.h"
#include "cmd/modules/operations/operations.h"
#include "cmd/utils/log.h"
#include "cmd/utils/paths.h"
#include "cmd/utils/runner/runner.h"
#include "cmd/utils/spec_file.h"
#include "cmd/utils/tool.h"

namespace vorlane::modules::deploy {

namespace {

using utils::LogError;
using utils::LogInfo;

// A docker run that did not succeed, and what it printed.
struct DockerFailure {
  // Set in each failure: the tool was not found, could not be run, or ended badly. Only the last
  // can come with output.
  Error cause;
  std::string output;
};

// Runs the tool with both outputs collected together; they are shown only
// when it fails.
std::optional<DockerFailure> docker(const std::vector<std::string>& args, const std::string& step) {
  auto program = utils::FindTool({.name = "docker", .overrideVar = "VORLANE_DOCKER"});
  if (!program) return DockerFailure{program.error(), ""};
  std::vector<std::string> argv{*program};
  argv.insert(argv.end(), args.begin(), args.end());
  process::Options options;
  options.combineOutput = true;
  // A ctrl + c ends the tool; the step then fails as any other failure does.
  options.ignoreInterrupts = true;
  // The lambda bounds the life of the StatusLine: its destructor ends the redrawing and clears the
  // line before the outcome is looked at, so no log line mixes with it.
  Result<process::Outcome> outcome = [&] {
    StatusLine status(step);
    return runner::Runner().Run(argv, options);
  }();
  if (!outcome) return DockerFailure{outcome.error(), ""};
  if (outcome->ok()) return std::nullopt;
  // The signal is tested first, as a process ended by one has no exit status of its own.
  std::string cause = outcome->signal != 0
                          ? "docker was ended by signal " + std::to_string(outcome->signal)
                          : "docker exited with status " + std::to_string(outcome->exitCode);
  // Trailing line ends go, so output made of nothing else becomes empty and the push step skips
  // logging it.
  std::string output = std::move(outcome->out);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return DockerFailure{Error(cause), std::move(output)};
}

}  // namespace

Status deployService(const std::string& dockerFile, const std::string& serviceFile) {
  if (!utils::FileExists(dockerFile)) {
    return Fail(LogError("Docker file (" + dockerFile +
                         ") not found. Try running `vorlane-cli deploy --prepare`"));
  }
  if (!utils::FileExists(serviceFile)) {
    return Fail(LogError("Service config file (" + serviceFile +
                         ") not found. Try running `vorlane-cli deploy --prepare`"));
  }
  auto objects = utils::ReadSpecObjectsFromFile(serviceFile);
  if (!objects) return Fail(LogError("Unable to read spec object from file", objects.error()));
  // An empty file is turned down here too ("found 0 spec objects"), so front() below has an object
  // to return.
  if (objects->size() != 1) {
    return Fail(LogError("There can only be a single object in the service config file",
                         Error("found " + std::to_string(objects->size()) + " spec objects")));
  }
  const std::string unbuildable =
      "Unable to detect project to be built. Make sure you have a task id equal to the service id";
  auto image = ImageToBuild(objects->front());
  if (!image) return Fail(LogError(unbuildable, image.error()));
  // ImageToBuild succeeds with an empty name when no task matches the service id, so this needs a
  // test of its own.
  if (image->empty()) return Fail(LogError(unbuildable));

  LogInfo("Building docker image (" + *image + ")");
  // The build context is ".", so COPY lines read from the working directory wherever dockerFile
  // itself lies.
  if (auto failed = docker({"build", "--file", dockerFile, "--no-cache", "-t", *image, "."},
                           "Building docker image (" + *image + ")")) {
    // The tool's output follows as lines of its own: a build log read as one line is unreadable.
    return Fail(utils::LogErrorWithOutput("Unable to build docker image (" + *image + ")",
                                          failed->cause, failed->output));
  }
  LogInfo("Pushing docker image (" + *image + ")");
  if (auto failed = docker({"push", *image}, "Pushing docker image (" + *image + ")")) {
    if (!failed->output.empty()) LogError(failed->output);
    return Fail(LogError(
        "Unable to push docker image (" + *image + "). Have you logged into your registry?",
        failed->cause));
  }
  // The file is applied as a file whatever its name ends in.
  auto applied = operations::RunApply(
      {.path = serviceFile, .force = true, .delay = {}, .retry = 1, .asFile = true});
  if (!applied) return Fail(LogError("Unable to apply service file config", applied.error()));
  return Ok();
}

}  // namespace vorlane::modules::deploy
