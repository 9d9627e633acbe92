#include "cmd/modules/deploy/deploy.h"

#include <algorithm>
#include <filesystem>

#include "cmd/utils/default_project.h"
#include "cmd/utils/flags.h"
#include "cmd/utils/hint.h"
#include "cmd/utils/log.h"

namespace vorlane::modules::deploy {

namespace {

constexpr utils::FlagRow<DeployOptions> kFlags[] = {
    {utils::Bind<&DeployOptions::project>,
     {.name = "project", .help = "The project to deploy the service to."}},
    {utils::Bind<&DeployOptions::dockerFile>,
     {.name = "docker-file", .def = "Dockerfile", .help = "The path of the docker file"}},
    {utils::Bind<&DeployOptions::serviceFile>,
     {.name = "service-file",
      .def = "service.yaml",
      .help = "The path of the service config file"}},
    {utils::Bind<&DeployOptions::imageName>,
     {.name = "image-name", .def = "auto", .help = "Docker image name"}},
    {utils::Bind<&DeployOptions::prepare>,
     {.name = "prepare",
      .def = "false",
      .help = "Prepare the configuration used for deploying service"}},
};

// The run's options, read from the registry in this one place. Only the
// service questions need the project, and with none known they ask for it.
DeployOptions optionsFromRegistry() {
  DeployOptions o;
  utils::FillOptions(o, kFlags);
  if (o.prepare) {
    // The flag's value, else the account's default project.
    o.project = utils::GetProjectID().value_or("");
    // Without a project the questions ask for one: no advice is due yet.
    utils::ClearHint();
  }
  return o;
}

// Files ending in "yaml" or "yml" in the directory being typed, and the
// sub-directories to reach others.
cli::Completions serviceFiles(cli::Command&, const std::vector<std::string>&,
                              const std::string& current) {
  namespace fs = std::filesystem;
  cli::Completions out{{}, cli::Directive::NoFileComp};
  auto slash = current.rfind('/');
  std::string dir = slash == std::string::npos ? "" : current.substr(0, slash + 1);
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_directory(ec)) {
      out.values.push_back(dir + name + "/");
    } else if (name.ends_with("yaml") || name.ends_with("yml")) {
      out.values.push_back(dir + name);
    }
  }
  std::sort(out.values.begin(), out.values.end());
  return out;
}

}  // namespace

Status actionDeploy(const DeployOptions& o) {
  if (o.prepare) return prepareService(o.project, o.dockerFile, o.serviceFile, o.imageName);
  return deployService(o.dockerFile, o.serviceFile);
}

cli::Commands Commands() {
  auto cmd = std::make_unique<cli::Command>("deploy");
  // It logs its own failures; the framework adds nothing.
  cmd->SilenceErrors();
  utils::DeclareFlags(*cmd, kFlags);
  if (!cmd->RegisterFlagCompletion("service-file", serviceFiles))
    utils::LogDebug("Unable to provide suggetion for flag ('service-file')");
  cmd->Run([](cli::Command&, const std::vector<std::string>&) {
    return actionDeploy(optionsFromRegistry());
  });
  cli::Commands out;
  out.push_back(std::move(cmd));
  return out;
}

}  // namespace vorlane::modules::deploy
