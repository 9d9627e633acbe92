// The generic list / apply / delete behaviour that every row of the kind table shares.
#pragma once

#include <httplib.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/standin/call.h"
#include "tools/standin/store.h"

namespace vorlane::standin {

using Segments = std::map<std::string, std::string>;

// Matches "/a/{name}/b" against a path, capturing the braced segments.
std::optional<Segments> MatchPath(std::string_view pattern, std::string_view path);

// Serves the request when some kind's route matches it; false when none does.
bool HandleResource(Store& store, const Call& call, httplib::Response& res);

}  // namespace vorlane::standin
