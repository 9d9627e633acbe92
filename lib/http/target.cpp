/*
 * Turns request URLs into their scheme, host and port, and failed transfers into readable errors,
 * calling libcurl through the CurlApi passed in. ParseTarget yields a Target with a non-empty host
 * and the scheme http or https; TransferError uses such a Target to name the peer. It looks at
 * failures of a proxy first, then at codes with a message of their own, then at TLS codes, and
 * ends with a generic message. Nothing is kept between calls.
 */
#include "lib/http/target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vorlane::http {
namespace {

// libcurl allocates the string, so it is copied and then released with the library's own free. A
// part that cannot be read becomes "", which ParseTarget checks for scheme and host. The flag
// fills in a missing port, such as 443 for https.
std::string part(const CurlApi& curl, CURLU* u, CURLUPart which) {
  char* value = nullptr;
  if (curl.urlGet(u, which, &value, CURLU_DEFAULT_PORT) != CURLUE_OK || value == nullptr) {
    return "";
  }
  std::string out(value);
  curl.free(value);
  return out;
}

std::string urlProblem(const CurlApi& curl, CURLUcode code) {
  if (curl.urlStrerror != nullptr) return curl.urlStrerror(code);
  return "URL error " + std::to_string(static_cast<int>(code));
}

// %g drops trailing zeros: 30.0 gives "30" and 2.5 gives "2.5".
std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

bool isTlsError(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string Target::HostPort() const {
  // An IPv6 literal needs its brackets back to be read as host:port.
  if (host.find(':') != std::string::npos && !host.starts_with('[')) {
    return "[" + host + "]:" + port;
  }
  return host + ":" + port;
}

Result<Target> ParseTarget(const CurlApi& curl, std::string_view url) {
  // Owns the handle, so it is released on every return below.
  std::unique_ptr<CURLU, decltype(curl.urlCleanup)> u(curl.url(), curl.urlCleanup);
  if (!u) return Fail("out of memory parsing a URL");
  std::string text(url);
  // c_str() ends at the first NUL for libcurl, which would then parse a shorter URL than the
  // caller gave.
  if (text.find('\0') != std::string::npos) return Fail("invalid URL: it contains a NUL byte");
  // Without flags libcurl does not guess a scheme, so "example.com/x" fails here.
  CURLUcode rc = curl.urlSet(u.get(), CURLUPART_URL, text.c_str(), 0);
  std::string invalid = "invalid URL \"" + text + "\": ";
  if (rc != CURLUE_OK) return Fail(invalid + urlProblem(curl, rc));
  Target target{part(curl, u.get(), CURLUPART_SCHEME), part(curl, u.get(), CURLUPART_HOST),
                part(curl, u.get(), CURLUPART_PORT)};
  if (target.scheme != "http" && target.scheme != "https") {
    return Fail(invalid + "unsupported scheme \"" + target.scheme + "\"");
  }
  if (target.host.empty()) return Fail(invalid + "no host");
  return target;
}

Error TransferError(const CurlApi& curl, CURLcode code, long osErrno, const Target& target,
                    std::string_view detail, const TransferContext& context) {
  std::string why = detail.empty() ? std::string(curl.easyStrerror(code)) : std::string(detail);
  std::string where =
      context.unixSocket.empty() ? target.HostPort() : "unix://" + context.unixSocket;
  if (!context.proxy.empty()) {
    // Only the proxy is connected to: its failures must not read as the server's.
    const std::string proxy = "proxy " + context.proxy;
    switch (code) {
      case CURLE_COULDNT_RESOLVE_PROXY:
        return Error("could not resolve the host of " + proxy);
      case CURLE_COULDNT_CONNECT:
        if (osErrno == ECONNREFUSED) return Error("connection refused by " + proxy, ECONNREFUSED);
        // With no system error (0), libcurl's own text explains the failure.
        return Error("could not connect to " + proxy + ": " +
                         (osErrno != 0 ? std::string(std::strerror(osErrno)) : why),
                     static_cast<int>(osErrno));
      case CURLE_OPERATION_TIMEDOUT:
        // Once connected, the time-out is no longer about reaching the proxy; the general switch
        // below words it.
        if (!context.connected) {
          return Error("connecting to " + proxy + " timed out after " +
                           seconds(context.connectTimeout) + " s",
                       ETIMEDOUT);
        }
        break;
      case CURLE_PROXY:
        return Error(proxy + " failed the request to " + where + ": " + why);
      default:
        // Tunnel failures can arrive under general codes, so the text decides. The search is
        // case-sensitive; a text with neither word goes on to the general switch.
        if (why.find("proxy") != std::string::npos || why.find("CONNECT") != std::string::npos) {
          return Error(proxy + " failed the request to " + where + ": " + why);
        }
        break;
    }
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      if (!context.unixSocket.empty()) return Error("could not connect to " + where + ": " + why);
      return Error("could not resolve host " + target.host);
    // Reached only when the context names no proxy, since the switch above returns for this code.
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Error("could not resolve the proxy host: " + why);
    case CURLE_COULDNT_CONNECT:
      if (osErrno == ECONNREFUSED) return Error("connection refused by " + where, ECONNREFUSED);
      if (osErrno != 0) {
        return Error("could not connect to " + where + ": " + std::strerror(osErrno),
                     static_cast<int>(osErrno));
      }
      return Error("could not connect to " + where + ": " + why);
    case CURLE_OPERATION_TIMEDOUT:
      if (context.connected && context.readTimeout > 0) {
        return Error("no data from " + where + " for " + seconds(context.readTimeout) +
                         " s: the read time-out ended the request",
                     ETIMEDOUT);
      }
      return Error("connecting to " + where + " timed out after " +
                       seconds(context.connectTimeout) + " s (" + why + ")",
                   ETIMEDOUT);
    default:
      break;
  }
  if (isTlsError(code)) {
    return Error("TLS/certificate error with " + where + ": " + why);
  }
  return Error("request to " + where + " failed: " + why);
}

}  // namespace vorlane::http
