// Which proxy a request to the cluster goes through, by the rules Kubernetes
// clients follow (not libcurl's own reading of the environment).
#pragma once

#include <string>

#include "lib/core/result.h"
#include "lib/kube/config.h"

namespace vorlane::kube {

// The cluster's proxy-url when set (http, https or socks5, for every
// request); else HTTPS_PROXY/https_proxy (HTTP_PROXY/http_proxy for an http
// server) unless NO_PROXY/no_proxy or a loopback host exempts the server.
// "" means no proxy.
Result<std::string> ProxyFor(const std::string& server, const std::string& proxyURL,
                             const Getenv& env);

}  // namespace vorlane::kube
