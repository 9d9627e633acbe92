// The API's Status replies: every failure the stand-in answers, shaped and
// worded as the real server words it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vorlane::kubestandin {

// A failed call: the HTTP code and its Status body.
struct Failure {
  int code = 500;
  nlohmann::json body;
};

// A Status with `details` left out when null.
Failure MakeFailure(int code, const std::string& reason, const std::string& message,
                    const nlohmann::json& details = nullptr);

// `resource` is the plural ("secrets"), `group` "" for the core group.
Failure NotFound(const std::string& group, const std::string& resource, const std::string& name);
Failure AlreadyExists(const std::string& group, const std::string& resource,
                      const std::string& name);
Failure Conflict(const std::string& group, const std::string& resource, const std::string& name);
// `causes` are {field, message} pairs of FieldValueInvalid (or Required) kind.
Failure Invalid(const std::string& kind, const std::string& name, const nlohmann::json& causes);
Failure Forbidden(const std::string& user, const std::string& verb, const std::string& group,
                  const std::string& resource, const std::string& name, const std::string& ns);
Failure Unauthorized();
Failure BadRequest(const std::string& message);

}  // namespace vorlane::kubestandin
