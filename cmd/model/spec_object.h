// The unit of configuration exchanged with a Vorlane server.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace vorlane::model {

struct SpecObject {
  std::string API;                          // path template, names in braces name Meta keys
  std::string Type;                         // the kind's type name
  std::map<std::string, std::string> Meta;  // always holds "project"
  nlohmann::json Spec;                      // the body apply posts

  bool operator==(const SpecObject&) const = default;
};

}  // namespace vorlane::model
