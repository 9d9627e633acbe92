// One file of a directory export.
#pragma once

#include <string>
#include <vector>

#include "cmd/model/spec_object.h"
#include "lib/core/result.h"

namespace vorlane::modules {

// Writes the objects as a stream into "<prefix>-<name>.yaml" in the working
// directory (mode 0600), whole or not at all.
Status createConfigFile(const std::string& prefix, const std::string& name,
                        const std::vector<model::SpecObject>& objects);

}  // namespace vorlane::modules
