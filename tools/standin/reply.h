// Reply helpers shared by every handler: JSON bodies and the error envelope.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vorlane::standin {

void ReplyJson(httplib::Response& res, int status, const nlohmann::json& body);
// The shape every failed Vorlane reply has: {"error": message}.
void ReplyError(httplib::Response& res, int status, const std::string& message);

}  // namespace vorlane::standin
