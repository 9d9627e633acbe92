/*
 * Checks that the connect and read time-outs follow two environment variables and fall back to 10
 * and 60 when these are unset or unusable.
 */
#include "cmd/utils/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vorlane::utils {
namespace {

TEST(ServerHTTPSettings, TimeOutsComeFromTheEnvironmentWithSaneFallbacks) {
  struct Case {
    std::optional<std::string> connect, read;
    double wantConnect, wantRead;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 10, 60},
      {"2.5", "5", 2.5, 5},
      {"0", "0", 10, 0},  // a zero read time-out turns it off; a zero connect time-out is refused
      {"abc", "-1", 10, 60},
      {"", "", 10, 60},
  };
  for (const auto& c : cases) {
    // An empty optional removes the variable, while an empty string sets it to nothing, so the two
    // cases stay distinct.
    auto put = [](const char* name, const std::optional<std::string>& v) {
      if (v)
        setenv(name, v->c_str(), 1);
      else
        unsetenv(name);
    };
    put("VORLANE_CONNECT_TIMEOUT", c.connect);
    put("VORLANE_READ_TIMEOUT", c.read);
    http::Settings s = ServerHTTPSettings();
    EXPECT_EQ(s.connectTimeout, c.wantConnect) << c.connect.value_or("(unset)");
    EXPECT_EQ(s.readTimeout, c.wantRead) << c.read.value_or("(unset)");
  }
  // The environment belongs to the whole process, so the last case's values would otherwise stay
  // for later tests.
  unsetenv("VORLANE_CONNECT_TIMEOUT");
  unsetenv("VORLANE_READ_TIMEOUT");
}

}  // namespace
}  // namespace vorlane::utils
