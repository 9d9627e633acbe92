/*
 * Runs a small client program, first under ldd and then directly, and searches the captured output
 * for library names and for the client's error text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Start-up must not pay for libcurl's dependency chain: it is loaded on first use.
TEST(Linkage, ProgramUsingTheClientDoesNotLoadLibcurlAtStartUp) {
  std::string deps = run(std::string("ldd '") + HTTP_LINK_PROBE + "' 2>&1");
  // Finding libc.so shows that ldd really listed dependencies; on empty or failed output the two
  // absence checks below would pass for nothing.
  ASSERT_NE(deps.find("libc.so"), std::string::npos) << deps;
  EXPECT_EQ(deps.find("libcurl"), std::string::npos) << deps;
  EXPECT_EQ(deps.find("libssl"), std::string::npos) << deps;
}

TEST(Linkage, ProgramLoadsLibcurlWhenItSends) {
  std::string out = run(std::string("'") + HTTP_LINK_PROBE + "' 'not a url' 2>&1");
  EXPECT_NE(out.find("invalid URL \"not a url\""), std::string::npos) << out;
}

}  // namespace
