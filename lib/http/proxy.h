// Which proxy a request goes through, by the rules Go programs (kubectl, helm, docker)
// follow, so one environment routes every tool alike.
#pragma once

#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace vorlane::http {

// The proxy variables as read: upper case first, then lower case, for each.
struct ProxyRules {
  std::string httpProxy;   // HTTP_PROXY, http_proxy: for http URLs
  std::string httpsProxy;  // HTTPS_PROXY, https_proxy: for https URLs
  std::string noProxy;     // NO_PROXY, no_proxy
  // REQUEST_METHOD is set: the program runs as a CGI script, where HTTP_PROXY may come from
  // a request's "Proxy:" header, so an http URL never uses it.
  bool cgi = false;
  // Go's exact rules (what kubectl, helm and docker do with the same variables): only the
  // name "localhost" as written and loopback addresses are exempt, a host's trailing dot
  // is kept, and "[v6]" without a port in noProxy matches nothing. Otherwise any case of
  // "localhost", names under ".localhost" and a trailing dot mean this machine too.
  bool exactGo = false;
};

// The rules from this process's environment.
ProxyRules ProxyRulesFromEnvironment();

// The proxy URL for a request to scheme://host:port, or "" to connect directly; an error for
// an http URL with an http proxy under CGI (as Go refuses it).
// "localhost", names ending in ".localhost" and loopback addresses always go direct. noProxy is a
// comma list: "*" (no proxy at all), host names ("foo.com" matches it and its subdomains,
// ".foo.com" and
// "*.foo.com" only the subdomains), IP addresses and CIDR ranges, each with an optional
// ":port". A proxy given without a scheme is an http:// one.
Result<std::string> ChooseProxy(const ProxyRules& rules, std::string_view scheme,
                                std::string_view host, std::string_view port);

// The proxy URL as error messages show it: without user name or password.
std::string ProxyForDisplay(std::string_view proxy);

}  // namespace vorlane::http
