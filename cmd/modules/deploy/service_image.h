// Which image a service file asks `deploy` to build.
#pragma once

#include <string>

#include "cmd/model/spec_object.h"
#include "lib/core/result.h"

namespace vorlane::modules::deploy {

// The image of the first task whose id equals the service id (meta "id"):
// "" when no task matches or its image is empty; an error for a file of
// another shape, saying what is missing.
Result<std::string> ImageToBuild(const model::SpecObject& service);

}  // namespace vorlane::modules::deploy
