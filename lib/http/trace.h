// A trace of every request that any Client sends, for support cases: one
// record per request with what it did and nothing it carried (no header, no
// body, no secret of its URL).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace vorlane::http {

struct TraceRecord {
  std::string method;
  std::string url;    // as RedactURL gives it
  int status = 0;     // 0 when no reply came
  std::string error;  // the transport failure, when no reply came
  std::chrono::microseconds duration{0};
  size_t bytes = 0;  // bytes of the reply's body
};

using TraceSink = std::function<void(const TraceRecord&)>;

// Installs the process-wide sink (none at start; an empty one ends the
// trace). Called before requests run, not while they do.
void SetTraceSink(TraceSink sink);
const TraceSink& GetTraceSink();

// The URL with its user-info and the values of query parameters whose names
// suggest a secret (token, key, password, signature, ...) replaced by
// "REDACTED".
std::string RedactURL(std::string_view url);

}  // namespace vorlane::http
