// One file of a directory export.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cmd/model/spec_object.h"
#include "cmd/modules/resource.h"
#include "lib/core/result.h"

namespace vorlane::modules {

// Writes the objects as a stream into "<prefix>-<name>.yaml" in the working
// directory (mode 0600), whole or not at all.
Status createConfigFile(const std::string& prefix, const std::string& name,
                        const std::vector<model::SpecObject>& objects);
// The same for the objects a listing hands over, each written as it arrives.
Status streamConfigFile(const std::string& prefix, const std::string& name,
                        const std::function<Status(const ObjectSink& sink)>& listing);

}  // namespace vorlane::modules
