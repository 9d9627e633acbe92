// Standard base64 (RFC 4648, with padding), as the kubeconfig's *-data fields
// and credential plugins use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlane::kube {

// Decodes; line ends and blanks are skipped. nullopt on any other bad byte or length.
std::optional<std::string> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view bytes);

}  // namespace vorlane::kube
