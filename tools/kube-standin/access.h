// Who is calling (a bearer token, basic auth or a client certificate, as the
// script allows) and what that user may do: a user the script lists under
// "users" may touch only the namespaces named there.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tools/kube-standin/kinds.h"
#include "tools/kube-standin/status.h"

namespace vorlane::kubestandin {

// The common name of a verified client certificate ("" without one).
std::string PeerCommonName(const httplib::Request& req);

// The user of the request; nullopt when the script's "auth" refuses it.
std::optional<std::string> Authenticate(const nlohmann::json& script, const httplib::Request& req);

// nullopt when `user` may do `verb` on the object; else the 403.
std::optional<Failure> Authorize(const nlohmann::json& script, const std::string& user,
                                 const std::string& verb, const Kind& kind, const std::string& ns,
                                 const std::string& name);

}  // namespace vorlane::kubestandin
