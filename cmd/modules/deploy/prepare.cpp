/*
 * Writes the Dockerfile and the service file, each only when it is missing, and prints the
 * contents before writing. prepareService deals with the Dockerfile first and stops at the first
 * failure; a later run then finds what was already written and carries on from there. The
 * Dockerfile's text is the template of the detected language, while the service file comes from
 * the object that services::GenerateService returns.
 */
#include <cstdio>

#include "cmd/modules/deploy/deploy.h"
#include "cmd/modules/services/services.h"
#include "cmd/utils/log.h"
#include "cmd/utils/paths.h"
#include "cmd/utils/spec_file.h"

namespace vorlane::modules::deploy {

namespace {

using utils::LogError;
using utils::LogInfo;

// What is about to be written, set off by empty lines on standard output.
void showContents(std::string_view text) {
  std::string shown = "\n";
  shown.append(text);
  shown += "\n\n";
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  // Flushed at once, so the text comes out before anything logged after it, whichever stream that
  // uses.
  std::fflush(stdout);
}

Status writeDockerfile(const std::string& path) {
  LogInfo("Could not find docker file (" + path + ")");
  LogInfo("Creating docker file (" + path + ")");
  // Detection comes before anything is written, so an unknown language leaves no file behind.
  auto language = getLanguage();
  if (!language) {
    return Fail(
        LogError("Could not detect programing language. Only python, js and golang are currently "
                 "supported. For other languages, make sure you have a Dockerfile prepared",
                 language.error()));
  }
  LogInfo("Language detected (" + *language + ")");
  // Each language getLanguage can return has a template, so this is not the empty fallback.
  std::string contents(DockerfileTemplate(*language));
  LogInfo("Creating docker file with following contents:");
  showContents(contents);
  auto written = utils::CreateFileIfNotExist(path, contents);
  if (!written)
    return Fail(LogError("Could not create docker file (" + path + ")", written.error()));
  // Something other than a file (a directory, say) may hold the path.
  if (!utils::FileExists(path))
    return Fail(LogError("Could not create docker file (" + path + ")", Error("not a file")));
  return Ok();
}

Status writeServiceFile(const std::string& project, const std::string& path,
                        const std::string& imageName) {
  LogInfo("Could not find service file (" + path + ")");
  auto object = services::GenerateService(project, imageName);
  if (!object) return Fail(LogError("Could not generate service config", object.error()));
  LogInfo("Creating service config file with following contents:");
  showContents(utils::SpecObjectToYaml(*object));
  // The file is written from the object, not from the YAML shown above, so a change to the shown
  // text alone does not reach the file.
  auto appended = utils::AppendConfigToDisk(*object, path);
  if (!appended)
    return Fail(LogError("Could not create service config file (" + path + ")", appended.error()));
  return Ok();
}

}  // namespace

Status prepareService(const std::string& project, const std::string& dockerFile,
                      const std::string& serviceFile, const std::string& imageName) {
  if (!utils::FileExists(dockerFile)) VORLANE_TRY(writeDockerfile(dockerFile));
  if (!utils::FileExists(serviceFile))
    VORLANE_TRY(writeServiceFile(project, serviceFile, imageName));
  LogInfo(
      "All configuration has been saved successfully. Run `vorlane-cli deploy` to deploy your "
      "service!");
  return Ok();
}

}  // namespace vorlane::modules::deploy
