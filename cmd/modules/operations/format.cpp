#include "cmd/modules/operations/format.h"

#include <nlohmann/json.hpp>

namespace vorlane::modules::operations {

std::string FormatMeta(const std::map<std::string, std::string>& meta) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [k, v] : meta) {
    if (!first) out += ' ';
    first = false;
    out += k + ":" + v;
  }
  return out + "]";
}

// Calls itself for the members of objects and lists, so {"a":[1,null],"b":"x y"} becomes map[a:[1
// <nil>] b:x y]. An empty object gives map[] and an empty list [].
std::string FormatValue(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::null:
      return "<nil>";
    case nlohmann::json::value_t::object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, v] : value.items()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + FormatValue(v);
      }
      return out + "]";
    }
    case nlohmann::json::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < value.size(); ++i) out += (i ? " " : "") + FormatValue(value[i]);
      return out + "]";
    }
    default:
      // Numbers and booleans end up here, and their JSON text is already the wanted form.
      return value.dump();
  }
}

}  // namespace vorlane::modules::operations
