#include "cmd/modules/deploy/service_image.h"

namespace vorlane::modules::deploy {

namespace {

// The service files this reads are written by the service generator; other
// shapes are named in the cause so the user can see what to mend.
Result<const nlohmann::json*> member(const nlohmann::json& object, const char* key,
                                     bool (nlohmann::json::*isKind)() const, const char* what) {
  auto it = object.find(key);
  if (it == object.end() || !((*it).*isKind)())
    return Fail(std::string("the ") + what + " has no " + key);
  return &*it;
}

}  // namespace

Result<std::string> ImageToBuild(const model::SpecObject& service) {
  auto id = service.Meta.find("id");
  const std::string serviceID = id == service.Meta.end() ? "" : id->second;
  if (!service.Spec.is_object()) return Fail("the service's spec is not a map");
  auto tasks = member(service.Spec, "tasks", &nlohmann::json::is_array, "service's spec");
  if (!tasks) return Fail(tasks.error());
  for (const auto& task : **tasks) {
    if (!task.is_object()) continue;
    auto taskID = task.find("id");
    if (taskID == task.end() || !taskID->is_string() || *taskID != serviceID) continue;
    auto docker = member(task, "docker", &nlohmann::json::is_object, "task");
    if (!docker) return Fail(docker.error());
    auto image = member(**docker, "image", &nlohmann::json::is_string, "task's docker map");
    if (!image) return Fail(image.error());
    std::string name = (*image)->get<std::string>();
    // No image reference begins with "-"; the tool would read it as an option.
    if (name.starts_with('-'))
      return Fail("the task's docker image (" + name + ") is not an image name");
    return name;
  }
  return std::string();
}

}  // namespace vorlane::modules::deploy
