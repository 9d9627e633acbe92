// Which proxy a request goes through, by the rules Go programs (kubectl, helm, docker)
// follow, so one environment routes every tool alike.
#pragma once

#include <string>
#include <string_view>

namespace vorlane::http {

// The proxy variables as read: upper case first, then lower case, for each.
struct ProxyRules {
  std::string httpProxy;   // HTTP_PROXY, http_proxy: for http URLs
  std::string httpsProxy;  // HTTPS_PROXY, https_proxy: for https URLs
  std::string noProxy;     // NO_PROXY, no_proxy
};

// The rules from this process's environment.
ProxyRules ProxyRulesFromEnvironment();

// The proxy URL for a request to scheme://host:port, or "" to connect directly.
// "localhost", names ending in ".localhost" and loopback addresses always go direct. noProxy is a
// comma list: "*" (no proxy at all), host names ("foo.com" matches it and its subdomains,
// ".foo.com" and
// "*.foo.com" only the subdomains), IP addresses and CIDR ranges, each with an optional
// ":port". A proxy given without a scheme is an http:// one.
std::string ChooseProxy(const ProxyRules& rules, std::string_view scheme, std::string_view host,
                        std::string_view port);

// The proxy URL as error messages show it: without user name or password.
std::string ProxyForDisplay(std::string_view proxy);

}  // namespace vorlane::http
