/*
 * Decides whether a request goes through a proxy and which one, from the usual environment
 * variables. ProxyRulesFromEnvironment takes a snapshot of them, and ChooseProxy works on such a
 * snapshot alone: it picks the proxy by scheme, refuses the CGI case, brings the host into a
 * comparable form, lets loopback hosts go direct and then tries the noProxy entries in turn until
 * one exempts the host. Addresses are compared as bytes, names as lower-case text. ProxyForDisplay
 * stands apart and prepares a proxy URL for messages.
 */
#include "lib/http/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lib/core/strings.h"

namespace vorlane::http {
namespace {

// An empty variable counts as unset, so HTTP_PROXY="" still lets http_proxy supply the value.
std::string envAny(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An address in network order: 4 bytes for IPv4, 16 for IPv6 (IPv4-mapped ones as IPv4).
struct Address {
  std::array<unsigned char, 16> bytes{};
  size_t size = 0;
  // The size is compared first, so an IPv4 address never equals the start of an IPv6 one. Only
  // size bytes count: an address reduced from its mapped form still has old bytes behind the first
  // four.
  bool operator==(const Address& other) const {
    return size == other.size && std::memcmp(bytes.data(), other.bytes.data(), size) == 0;
  }
};

std::optional<Address> parseAddress(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  std::string s(text);
  Address a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
    a.size = 4;
    return a;
  }
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) != 1) return std::nullopt;
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a.bytes.data(), kMapped, 12) == 0) {
    std::memmove(a.bytes.data(), a.bytes.data() + 12, 4);
    a.size = 4;
  } else {
    a.size = 16;
  }
  return a;
}

bool isLoopback(const Address& a) {
  if (a.size == 4) return a.bytes[0] == 127;
  for (size_t i = 0; i < 15; ++i) {
    if (a.bytes[i] != 0) return false;
  }
  return a.bytes[15] == 1;
}

bool inRange(const Address& a, const Address& base, size_t bits) {
  if (a.size != base.size || bits > a.size * 8) return false;
  for (size_t i = 0; i < bits; ++i) {
    unsigned mask = 0x80u >> (i % 8);
    if ((a.bytes[i / 8] & mask) != (base.bytes[i / 8] & mask)) return false;
  }
  return true;
}

// "host:port", "[v6]:port" or a bare host; the port is "" when none is given.
std::pair<std::string_view, std::string_view> splitHostPort(std::string_view entry) {
  if (entry.starts_with('[')) {
    auto close = entry.find(']');
    if (close != std::string_view::npos && close + 1 < entry.size() && entry[close + 1] == ':') {
      return {entry.substr(1, close - 1), entry.substr(close + 2)};
    }
    // The brackets stay on here; parseAddress strips them.
    return {entry, ""};
  }
  auto colon = entry.find(':');
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    return {entry, ""};  // no port, or a bare IPv6 address
  }
  return {entry.substr(0, colon), entry.substr(colon + 1)};
}

// True when one NO_PROXY entry (lower case, trimmed) sends host:port direct.
bool exempts(std::string_view entry, std::string_view host, const std::optional<Address>& ip,
             std::string_view port) {
  if (auto slash = entry.find('/'); slash != std::string_view::npos) {
    auto base = parseAddress(entry.substr(0, slash));
    char* end = nullptr;
    std::string bits(entry.substr(slash + 1));
    long n = std::strtol(bits.c_str(), &end, 10);
    return base && ip && !bits.empty() && *end == '\0' && n >= 0 &&
           inRange(*ip, *base, static_cast<size_t>(n));
  }
  auto [entryHost, entryPort] = splitHostPort(entry);
  if (entryHost.empty()) return false;
  bool portMatches = entryPort.empty() || entryPort == port;
  if (auto entryIp = parseAddress(entryHost)) return ip && *ip == *entryIp && portMatches;
  if (entryHost.starts_with("*.")) entryHost.remove_prefix(1);
  if (entryHost.starts_with('.')) return host.ends_with(entryHost) && portMatches;
  bool same = host == entryHost;
  // The byte before the suffix has to be a dot: "foo.com" covers "a.foo.com" but not "barfoo.com".
  bool subdomain = host.size() > entryHost.size() && host.ends_with(entryHost) &&
                   host[host.size() - entryHost.size() - 1] == '.';
  return (same || subdomain) && portMatches;
}

}  // namespace

ProxyRules ProxyRulesFromEnvironment() {
  const char* method = std::getenv("REQUEST_METHOD");
  return {envAny("HTTP_PROXY", "http_proxy"), envAny("HTTPS_PROXY", "https_proxy"),
          envAny("NO_PROXY", "no_proxy"), method != nullptr && *method != '\0'};
}

Result<std::string> ChooseProxy(const ProxyRules& rules, std::string_view scheme,
                                std::string_view host, std::string_view port) {
  std::string proxy = scheme == "https" ? rules.httpsProxy : rules.httpProxy;
  // Comes before the CGI check, so a CGI program without a proxy simply connects directly.
  if (proxy.empty()) return "";
  if (rules.cgi && scheme != "https")
    return Fail("refusing to use HTTP_PROXY with REQUEST_METHOD set");
  std::string name(host);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  auto ip = parseAddress(name);
  // The exact mode tests the name before lowering it, so "LOCALHOST" is not exempt there.
  if (rules.exactGo) {
    if (name == "localhost" || (ip && isLoopback(*ip))) return "";
    name = ToLower(name);
  } else {
    name = ToLower(name);
    if (name.ends_with('.')) name.pop_back();
    // Names under "localhost" are loopback too, whatever a resolver would say.
    if (name == "localhost" || name.ends_with(".localhost") || (ip && isLoopback(*ip))) return "";
  }
  for (const auto& item : SplitString(rules.noProxy, ',')) {
    std::string entry = ToLower(trim(item));
    if (entry.empty()) continue;
    if (entry == "*") return "";
    // Go reads "[v6]" without a port as a name, which no host matches.
    if (rules.exactGo && entry.starts_with('[') && entry.ends_with(']')) continue;
    if (exempts(entry, name, ip, port)) return "";
  }
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

std::string ProxyForDisplay(std::string_view proxy) {
  auto scheme = proxy.find("://");
  size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  auto at = proxy.find('@', start);
  auto slash = proxy.find('/', start);
  if (at == std::string_view::npos || (slash != std::string_view::npos && slash < at)) {
    return std::string(proxy);
  }
  return std::string(proxy.substr(0, start)) + std::string(proxy.substr(at + 1));
}

}  // namespace vorlane::http
