// Values in their default text form, as apply's messages show them.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vorlane::modules::operations {

// "map[a:1 b:2]" in ascending key order.
std::string FormatMeta(const std::map<std::string, std::string>& meta);
// A string as it is, a number in its shortest form, a map as map[...], a list
// as [...], null as <nil>.
std::string FormatValue(const nlohmann::json& value);

}  // namespace vorlane::modules::operations
