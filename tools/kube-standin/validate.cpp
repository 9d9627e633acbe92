/*
 * Checks an object's name and, for ConfigMap and Secret, its data keys before the store accepts
 * it. The helpers append causes to one shared array instead of stopping at the first problem, and
 * Validate turns a non-empty array into a single failure.
 */
#include "tools/kube-standin/validate.h"

#include <regex>

namespace vorlane::kubestandin {

using nlohmann::json;

namespace {

// The patterns carry no anchors because regex_match tests the whole string. They are also quoted
// in the messages, so editing one changes the reply text.
const char* kSubdomain = R"([a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*)";
const char* kLabel = "[a-z0-9]([-a-z0-9]*[a-z0-9])?";
const char* kConfigKey = "[-._a-zA-Z0-9]+";

// Sets no reason, so Invalid fills in FieldValueInvalid.
json invalid(const std::string& field, const std::string& value, const std::string& why) {
  return {{"field", field}, {"message", "Invalid value: \"" + value + "\": " + why}};
}

void checkName(const Kind& kind, const std::string& name, json& causes) {
  // Namespaces and Services are DNS labels; everything else a subdomain.
  bool label = kind.resource == "namespaces" || kind.resource == "services";
  // "web.prod" fails here for its dot but would pass as a subdomain. Pattern and length share one
  // cause, so a name adds at most one.
  if (label && (!std::regex_match(name, std::regex(kLabel)) || name.size() > 63)) {
    causes.push_back(invalid(
        "metadata.name", name,
        std::string("a lowercase RFC 1123 label must consist of lower case alphanumeric "
                    "characters or '-', and must start and end with an alphanumeric character "
                    "(e.g. 'my-name',  or '123-abc', regex used for validation is '") +
            kLabel + "')"));
  } else if (!label && (!std::regex_match(name, std::regex(kSubdomain)) || name.size() > 253)) {
    causes.push_back(invalid(
        "metadata.name", name,
        std::string("a lowercase RFC 1123 subdomain must consist of lower case alphanumeric "
                    "characters, '-' or '.', and must start and end with an alphanumeric "
                    "character (e.g. 'example.com', regex used for validation is '") +
            kSubdomain + "')"));
  }
}

// A field that is absent or not an object is passed over without a cause. Each bad key adds its
// own: "a b" under data is reported as field "data[a b]".
void checkKeys(const json& object, const char* field, json& causes) {
  if (!object.contains(field) || !object[field].is_object()) return;
  for (const auto& [key, value] : object[field].items()) {
    if (std::regex_match(key, std::regex(kConfigKey)) && key.size() <= 253) continue;
    causes.push_back(invalid(std::string(field) + "[" + key + "]", key,
                             std::string("a valid config key must consist of alphanumeric "
                                         "characters, '-', '_' or '.' (e.g. 'key.name',  or "
                                         "'KEY_NAME',  or 'key-name', regex used for validation "
                                         "is '") +
                                 kConfigKey + "')"));
  }
}

}  // namespace

// The object must already have a metadata object, since indexing a const json with a missing key
// is undefined; createLocked and storeLocked both see to that.
std::optional<Failure> Validate(const Kind& kind, const json& object) {
  json causes = json::array();
  std::string name = object["metadata"].value("name", "");
  // The store has expanded generateName by now, so an empty name means that neither was given.
  if (name.empty()) {
    causes.push_back({{"reason", "FieldValueRequired"},
                      {"field", "metadata.name"},
                      {"message", "Required value: name or generateName is required"}});
  } else {
    checkName(kind, name, causes);
  }
  if (kind.kind == "ConfigMap") {
    checkKeys(object, "data", causes);
    checkKeys(object, "binaryData", causes);
  } else if (kind.kind == "Secret") {
    checkKeys(object, "data", causes);
  }
  if (causes.empty()) return std::nullopt;
  return Invalid(kind.kind, name, causes);
}

}  // namespace vorlane::kubestandin
