// An HTTP/1.1 and HTTP/2 client over libcurl (loaded on first use).
//
// A Client never reads the environment: everything it needs comes in its
// Settings, so each peer (a Vorlane server, a Kubernetes API server, a Docker
// engine) gets its own time-outs, trust and socket. Behaviour shared by every
// request:
// - TLS peers and host names are verified unless the settings say otherwise.
// - Redirects are not followed: a 3xx is returned like any other status.
// - One Client reuses its connection (keep-alive) across requests; TCP
//   keep-alive probes detect a peer that went away during a long stream.
// Nothing is logged but through the trace (trace.h), and header values never
// appear in error messages.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/core/result.h"
#include "lib/http/proxy.h"

namespace vorlane::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // nullopt sends no body at all (POST, PUT and PATCH still say
  // "Content-Length: 0", as servers may refuse them otherwise); "" is an
  // empty body.
  std::optional<std::string> body;
  // Overrides Settings::readTimeout for this request (0 turns it off, as a
  // followed stream that may be quiet for hours needs).
  std::optional<double> readTimeout;
  // When set (from another thread) the transfer ends within a few milliseconds
  // and fails with "request cancelled": how a waiter stops a quiet stream.
  const std::atomic<bool>* cancel = nullptr;
  // Stream calls it with a 200 reply's status and headers before the first
  // chunk (a download learns its size from them).
  std::function<void(const Response&)> onHeaders;
};

// PEM material given either as a file path or in memory; data wins.
struct Pem {
  std::string file;
  std::string data;
  bool empty() const { return file.empty() && data.empty(); }
};

// What one Client needs to know about its peer.
struct Settings {
  // Seconds to wait for a connection (fractions allowed).
  double connectTimeout = 10.0;
  // Seconds without a byte of the reply before the request fails; 0 waits
  // for ever. There is no overall limit.
  double readTimeout = 0.0;
  // Trust: a CA bundle (file or data) and a CA directory; both empty means
  // the system's store.
  Pem ca;
  std::string caDir;
  // Trusts `ca` (and `caDir`) alone, not also libcurl's built-in CA
  // directory: a kubeconfig's CA is the only authority of its cluster.
  bool caOnly = false;
  // TLS client authentication.
  Pem clientCert;
  Pem clientKey;
  // Accepts any peer certificate and host name (kubeconfig's
  // insecure-skip-tls-verify).
  bool insecureSkipVerify = false;
  // Verifies the server's certificate against this name (and sends it as
  // SNI) instead of the URL's host, which is still connected to and sent as
  // the Host header.
  std::string tlsServerName;
  // Connects to this Unix socket instead of the URL's host and port.
  std::string unixSocket;
  // nullopt: the proxy `proxyRules` choose for each request (loopback never
  // goes through one); "": never use a proxy; else the proxy URL for every
  // request of this client.
  std::optional<std::string> proxy;
  // Hosts that bypass a fixed `proxy` (libcurl's no_proxy syntax).
  std::string noProxy;
  // Used when `proxy` is nullopt; empty rules connect directly. libcurl's own
  // reading of the proxy variables is never used.
  ProxyRules proxyRules;
  // Largest body Send holds (and Stream, for a status other than 200); 0 is
  // no limit. A larger reply fails clearly instead of exhausting memory.
  size_t maxBodyBytes = size_t{1} << 30;
};

// Settings from the usual variables any HTTP program honours: CURL_CA_BUNDLE,
// else SSL_CERT_FILE, names the CA bundle; SSL_CERT_DIR a CA directory; the
// proxy variables in either case (see proxy.h).
// Callers choose to use it; a Client never reads the environment itself.
Settings StandardEnvironmentSettings();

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
  explicit Client(Settings settings = {});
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

  const Settings& settings() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorlane::http
