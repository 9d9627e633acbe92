// helm's output conventions: compact JSON with sorted keys and HTML-safe
// escapes, standard base64, and Go's time texts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace helmstandin {

// One line: compact, keys sorted, "<" ">" "&" as \u003c \u003e \u0026.
std::string JsonLine(const nlohmann::json& value);
std::string Base64(const std::string& bytes);

// Nanoseconds since the epoch, now.
int64_t NowNanos();
// RFC 3339 with nanoseconds in local time: 2021-05-06T12:50:30.354029945+03:00
std::string RFC3339Nano(int64_t nanos);
// Go's default time text: 2021-05-06 12:50:30.354029945 +0300 EEST
std::string GoTimeText(int64_t nanos);

}  // namespace helmstandin
