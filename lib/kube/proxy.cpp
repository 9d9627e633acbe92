#include "lib/kube/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>

#include "lib/core/strings.h"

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
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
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
  out.host = ToLower(out.host);
  if (out.port.empty()) out.port = out.scheme == "https" ? "443" : "80";
  return out;
}

std::string firstSet(const Getenv& env, const char* upper, const char* lower) {
  for (const char* name : {upper, lower})
    if (auto v = env(name); v && !v->empty()) return *v;
  return "";
}

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool inCIDR(const std::string& host, const std::string& cidr) {
  size_t slash = cidr.find('/');
  std::string net = cidr.substr(0, slash);
  int bits = std::atoi(cidr.c_str() + slash + 1);
  unsigned char a[16] = {}, b[16] = {};
  int len = 0;
  if (inet_pton(AF_INET, host.c_str(), a) == 1 && inet_pton(AF_INET, net.c_str(), b) == 1) {
    len = 4;
  } else if (inet_pton(AF_INET6, host.c_str(), a) == 1 && inet_pton(AF_INET6, net.c_str(), b) == 1) {
    len = 16;
  } else {
    return false;
  }
  if (bits < 0 || bits > len * 8) return false;
  for (int i = 0; i < len; ++i) {
    int take = bits - i * 8;
    if (take <= 0) break;
    unsigned char mask = take >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - take));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

// NO_PROXY: "*", host names (with their sub-domains; ".x" and "*.x" the
// sub-domains only), IP addresses and CIDR ranges, each with an optional port.
bool exempt(const HostPort& target, const std::string& noProxy) {
  for (std::string entry : SplitString(noProxy, ',')) {
    entry = ToLower(entry);
    entry.erase(0, entry.find_first_not_of(' '));
    entry.erase(entry.find_last_not_of(' ') + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.find('/') != std::string::npos) {
      if (inCIDR(target.host, entry)) return true;
      continue;
    }
    std::string host = entry, port;
    if (host.starts_with("[")) {
      size_t close = host.find(']');
      if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
      host = host.substr(1, close - 1);
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
      port = host.substr(host.find(':') + 1);
      host = host.substr(0, host.find(':'));
    }
    if (!port.empty() && port != target.port) continue;
    if (host.starts_with("*.")) host = host.substr(1);
    if (host.starts_with(".")) {
      if (target.host.ends_with(host)) return true;
    } else if (target.host == host || target.host.ends_with("." + host)) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string> ProxyFor(const std::string& server, const std::string& proxyURL, const Getenv& env) {
  if (!proxyURL.empty()) {
    std::string scheme = ToLower(proxyURL.substr(0, proxyURL.find("://")));
    if (proxyURL.find("://") == std::string::npos || (scheme != "http" && scheme != "https" && scheme != "socks5"))
      return Fail("unsupported scheme \"" + (proxyURL.find("://") == std::string::npos ? std::string() : scheme) +
                  "\", must be http, https, or socks5");
    return proxyURL;
  }
  HostPort target = splitServer(server);
  std::string proxy = target.scheme == "https" ? firstSet(env, "HTTPS_PROXY", "https_proxy")
                                               : firstSet(env, "HTTP_PROXY", "http_proxy");
  if (proxy.empty() || isLoopback(target.host) || exempt(target, firstSet(env, "NO_PROXY", "no_proxy")))
    return std::string();
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace vorlane::kube
