// Which image a service file asks `deploy` to build.
#pragma once

#include <string>

#include "cmd/model/spec_object.h"
#include "lib/core/result.h"

namespace vorlane::modules::deploy {

// The image of the first task whose id equals the service id (meta "id");
// the error says what is missing.
Result<std::string> ImageToBuild(const model::SpecObject& service);

}  // namespace vorlane::modules::deploy
