// The deploy family: from source code in the working directory to a service
// running on the cluster.
#pragma once

#include <string>
#include <string_view>

#include "lib/cli/command.h"
#include "lib/core/result.h"

namespace vorlane::modules::deploy {

// The family's ready commands (just `deploy`), attached to the root.
cli::Commands Commands();

// What one `deploy` run works with.
struct DeployOptions {
  std::string project;  // empty: the service questions ask for it
  std::string dockerFile = "Dockerfile";
  std::string serviceFile = "service.yaml";
  std::string imageName = "auto";
  bool prepare = false;
};

// Runs `deploy --prepare` or `deploy`, as the options say.
Status actionDeploy(const DeployOptions& options);

// Writes a Dockerfile and a service file where they are missing.
Status prepareService(const std::string& project, const std::string& dockerFile,
                      const std::string& serviceFile, const std::string& imageName);

// Builds and pushes the service's image, then applies the service file.
Status deployService(const std::string& dockerFile, const std::string& serviceFile);

// The language of the source in the working directory: "python",
// "javascript" or "golang", decided by the first file name (in byte order)
// that fits a rule.
Result<std::string> getLanguage();

// The built-in Dockerfile of a language ("" for any other).
std::string_view DockerfileTemplate(std::string_view language);

}  // namespace vorlane::modules::deploy
