// An HTTP/1.1 and HTTP/2 client over libcurl (loaded on first use).
//
// Behaviour shared by every request:
// - Connect time-out 10 s, or VORLANE_CONNECT_TIMEOUT seconds (fractions
//   allowed) when that variable holds a positive number. There is no overall
//   time limit: a log stream may run for hours.
// - TLS peers and host names are verified. CURL_CA_BUNDLE, else SSL_CERT_FILE,
//   names the CA bundle; SSL_CERT_DIR a CA directory.
// - http_proxy, https_proxy, all_proxy and no_proxy are honoured.
// - Redirects are not followed: a 3xx is returned like any other status.
// - One Client reuses its connection (keep-alive) across requests.
// Nothing is logged, and header values never appear in error messages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // nullopt sends no body at all (POST, PUT and PATCH still say
  // "Content-Length: 0", as servers may refuse them otherwise); "" is an
  // empty body.
  std::optional<std::string> body;
};

struct Response {
  int status = 0;
  // "404 Not Found": the code, a blank and the server's reason phrase, or the
  // standard phrase when the server sent none (as HTTP/2 does).
  std::string statusText;
  std::string body;
  Headers headers;
};

// Builds a request after checking that `url` is an absolute http or https URL;
// the error tells what is wrong with it.
Result<Request> NewRequest(std::string method, std::string url,
                           std::optional<std::string> body = std::nullopt);

// The value of the first header named `name` (case-insensitive).
std::optional<std::string_view> FindHeader(const Headers& headers, std::string_view name);

// The standard reason phrase of a status code ("Not Found"), or "" if unknown.
std::string_view StandardReasonPhrase(int status);

// Receives a piece of a streamed body; returning false ends the transfer.
using ChunkHandler = std::function<bool(std::string_view chunk)>;

// A connection-reusing client. Requests on one Client are serialised; calling
// it from inside a ChunkHandler of the same Client fails.
class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and reads the whole reply. Any status is a success;
  // errors are transport failures only.
  Result<Response> Send(const Request& request);

  // Like Send, but for status 200 hands the body to `onChunk` piece by piece
  // as it arrives and leaves Response::body empty; for any other status the
  // whole body is collected into Response::body and `onChunk` is not called.
  // A handler that returns false ends the stream successfully.
  Result<Response> Stream(const Request& request, const ChunkHandler& onChunk);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The process-wide client: one connection serves all requests to a server.
Client& DefaultClient();

}  // namespace vorlane::http
