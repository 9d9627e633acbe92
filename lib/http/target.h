// The parts of a request URL that the client and its error messages need.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "lib/core/result.h"
#include "lib/http/curl_api.h"

namespace vorlane::http {

struct Target {
  std::string scheme;  // "http" or "https"
  std::string host;
  std::string port;  // the scheme's default when the URL names none

  std::string HostPort() const;
};

// Parses an absolute http(s) URL with libcurl's URL parser, the same one that
// will send it, so a URL accepted here is sent as written.
Result<Target> ParseTarget(const CurlApi& curl, std::string_view url);

// What a failed transfer's message needs besides libcurl's code.
struct TransferContext {
  double connectTimeout = 0;
  double readTimeout = 0;
  bool connected = false;  // a time-out then means the reply stalled
  std::string unixSocket;  // named instead of host and port when set
  std::string proxy;       // the proxy the request went through, if any
};

// Turns a failed transfer into a message naming the peer; `detail` is
// libcurl's error buffer (may be empty), `osErrno` its CURLINFO_OS_ERRNO.
Error TransferError(const CurlApi& curl, CURLcode code, long osErrno, const Target& target,
                    std::string_view detail, const TransferContext& context);

}  // namespace vorlane::http
