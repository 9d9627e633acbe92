#include "cmd/utils/http_client.h"

#include <cstdlib>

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

double ReadTimeoutSetting() {
  return secondsFromEnv("VORLANE_READ_TIMEOUT", kDefaultReadTimeout, true);
}

http::Client& ServerClient() {
  // Never destroyed: exit must not race a request still running on another thread.
  static http::Client* client = new http::Client(ServerHTTPSettings());
  return *client;
}

}  // namespace vorlane::utils
