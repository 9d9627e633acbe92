// Standard base64, as Kubernetes writes []byte fields in JSON.
#pragma once

#include <optional>
#include <string>

namespace vorlane::kubestandin {

std::string EncodeBase64(const std::string& in);
// nullopt when `in` is not padded standard base64.
std::optional<std::string> DecodeBase64(const std::string& in);

}  // namespace vorlane::kubestandin
