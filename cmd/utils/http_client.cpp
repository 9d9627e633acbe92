#include "cmd/utils/http_client.h"

#include <cstdio>
#include <cstdlib>

#include "cmd/utils/log.h"
#include "lib/http/trace.h"

namespace vorlane::utils {

namespace {

constexpr double kDefaultConnectTimeout = 10.0;
constexpr double kDefaultReadTimeout = 60.0;

// A number of seconds from the environment; `fallback` when unset or not a
// number in range (zero only where `zeroAllowed`).
double secondsFromEnv(const char* name, double fallback, bool zeroAllowed) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (*end != '\0' || !(value >= 0) || value > 1e6) return fallback;
  if (value == 0 && !zeroAllowed) return fallback;
  return value;
}

}  // namespace

http::Settings ServerHTTPSettings() {
  http::Settings settings = http::StandardEnvironmentSettings();
  settings.connectTimeout =
      secondsFromEnv("VORLANE_CONNECT_TIMEOUT", kDefaultConnectTimeout, false);
  settings.readTimeout = ReadTimeoutSetting();
  return settings;
}

void TraceHTTPRequests() {
  if (GetLogLevel() != Level::Debug) return;
  http::SetTraceSink([](const http::TraceRecord& r) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1fms",
                  static_cast<double>(r.duration.count()) / 1000.0);
    Fields fields{{"method", r.method}, {"url", r.url}};
    if (r.error.empty())
      fields.emplace_back("status", std::to_string(r.status));
    else
      fields.emplace_back("error", r.error);
    fields.emplace_back("duration", duration);
    fields.emplace_back("bytes", std::to_string(r.bytes));
    LogDebug("http request", fields);
  });
}

double ReadTimeoutSetting() {
  return secondsFromEnv("VORLANE_READ_TIMEOUT", kDefaultReadTimeout, true);
}

http::Client& ServerClient() {
  // Never destroyed: exit must not race a request still running on another thread.
  static http::Client* client = new http::Client(ServerHTTPSettings());
  return *client;
}

}  // namespace vorlane::utils
