/*
 * Picks the proxy URL for a request to the cluster, or "" for none. An explicit proxy URL is
 * checked for its scheme and returned unchanged. Otherwise the server URL is cut into scheme, host
 * and port, and these go with the environment's proxy settings to http::ChooseProxy, which
 * decides.
 */
#include "lib/kube/proxy.h"

#include "lib/core/strings.h"
#include "lib/http/proxy.h"

namespace vorlane::kube {

namespace {

struct HostPort {
  std::string scheme, host, port;
};

HostPort splitServer(const std::string& server) {
  HostPort out;
  size_t sep = server.find("://");
  out.scheme = ToLower(server.substr(0, sep));
  std::string rest = sep == std::string::npos ? server : server.substr(sep + 3);
  rest = rest.substr(0, rest.find('/'));
  // Drops user information first, since a colon in it could pass for the port's.
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
  // An IPv6 address has colons of its own, so brackets are handled before the port search:
  // "[::1]:6443" gives host "::1" and port "6443".
  if (rest.starts_with("[")) {
    size_t close = rest.find(']');
    out.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') out.port = rest.substr(close + 2);
  } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
    out.host = rest.substr(0, colon);
    out.port = rest.substr(colon + 1);
  } else {
    out.host = rest;
  }
  if (out.port.empty()) out.port = out.scheme == "https" ? "443" : "80";
  return out;
}

// An empty variable counts as unset, so the lower-case name is still tried.
std::string firstSet(const Getenv& env, const char* upper, const char* lower) {
  for (const char* name : {upper, lower})
    if (auto v = env(name); v && !v->empty()) return *v;
  return "";
}

}  // namespace

Result<std::string> ProxyFor(const std::string& server, const std::string& proxyURL,
                             const Getenv& env) {
  if (!proxyURL.empty()) {
    std::string scheme = ToLower(proxyURL.substr(0, proxyURL.find("://")));
    if (proxyURL.find("://") == std::string::npos ||
        (scheme != "http" && scheme != "https" && scheme != "socks5"))
      return Fail("unsupported scheme \"" +
                  (proxyURL.find("://") == std::string::npos ? std::string() : scheme) +
                  "\", must be http, https, or socks5");
    return proxyURL;
  }
  HostPort target = splitServer(server);
  // CGI sets REQUEST_METHOD; there HTTP_PROXY may stem from a client's Proxy header.
  auto method = env("REQUEST_METHOD");
  http::ProxyRules rules{firstSet(env, "HTTP_PROXY", "http_proxy"),
                         firstSet(env, "HTTPS_PROXY", "https_proxy"),
                         firstSet(env, "NO_PROXY", "no_proxy"), method && !method->empty(),
                         /*exactGo=*/true};
  return http::ChooseProxy(rules, target.scheme, target.host, target.port);
}

}  // namespace vorlane::kube
