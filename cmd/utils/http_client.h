// The HTTP client that talks to Vorlane servers (and fetches spec files, values
// files and charts): one per process, so one connection serves a command's
// sign-in and requests.
#pragma once

#include "lib/http/http.h"

namespace vorlane::utils {

// The settings of that client: the usual CA variables,
// VORLANE_CONNECT_TIMEOUT seconds (fractions allowed; default 10) to connect,
// and VORLANE_READ_TIMEOUT seconds (default 60; 0 turns it off) without a
// byte of a reply. Followed log streams are exempt from the latter.
http::Settings ServerHTTPSettings();

// VORLANE_READ_TIMEOUT in seconds (default 60; 0 turns it off): also the
// read time-out of the Kubernetes and Docker clients' requests.
double ReadTimeoutSetting();

// The process-wide client, built with ServerHTTPSettings() on first use.
http::Client& ServerClient();

// At debug level, one log entry for each request of every HTTP client of the
// process (Vorlane, Kubernetes, Docker, chart downloads): method, URL without
// its secrets, status, duration and bytes received. Does nothing at other
// levels.
void TraceHTTPRequests();

}  // namespace vorlane::utils
