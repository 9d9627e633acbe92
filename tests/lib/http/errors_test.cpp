/*
 * Provokes failures of the HTTP client and compares the message text that the result carries back.
 * The failures come from loopback ports with no listener, a listener with a full queue, malformed
 * URLs, bad headers and library names that cannot be loaded. Where a request has to be refused
 * before it leaves, a running TestServer acts as the witness: its list of seen requests must still
 * be empty afterwards.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "lib/http/curl_api.h"
#include "lib/http/http.h"
#include "test_server.h"

namespace vorlane::http {
namespace {

using testing::TestServer;
using testing::UnusedPort;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Errors, TransportFailuresNameTheirCause) {
  int port = UnusedPort();
  std::string hostPort = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string url;
    std::string message;
  };
  // The .invalid domain is reserved and never resolves. The third URL carries port 8443, yet its
  // message has the bare host, whereas a refused connection is reported with host and port.
  const Case cases[] = {
      {"http://" + hostPort + "/x", "connection refused by " + hostPort},
      {"http://no-such-host.invalid/x", "could not resolve host no-such-host.invalid"},
      {"https://no-such-host.invalid:8443/", "could not resolve host no-such-host.invalid"},
  };
  for (const auto& c : cases) {
    // The token travels with each request so that the check below can show it never ends up in the
    // error text.
    auto response = Client().Send({"GET", c.url, {{"Authorization", "Bearer s3cret"}}, {}});
    ASSERT_FALSE(response) << c.url;
    EXPECT_EQ(response.error().message, c.message);
    EXPECT_FALSE(contains(response.error().message, "s3cret"));
  }
}

TEST(Errors, ConnectTimeOutComesFromTheSettings) {
  // A listener whose accept queue is full drops further SYNs, so connecting hangs.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(fd, 0), 0);
  // The bind asked for port 0, so the port the kernel picked has to be read back before anything
  // can connect to it.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::vector<int> fillers;
  // On Linux a backlog of 0 still admits a connection, so several fillers are opened. They are
  // non-blocking because connect would otherwise hang the test itself.
  for (int i = 0; i < 4; ++i) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(c, reinterpret_cast<sockaddr*>(&addr), len);
    fillers.push_back(c);
  }
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  Settings settings;
  settings.connectTimeout = 0.3;
  auto start = std::chrono::steady_clock::now();
  auto response = Client(settings).Send({"GET", url, {}, {}});
  auto took = std::chrono::steady_clock::now() - start;
  for (int c : fillers) close(c);
  close(fd);

  ASSERT_FALSE(response);
  EXPECT_TRUE(contains(response.error().message, "timed out after 0.3 s"))
      << response.error().message;
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(Errors, UnparsableUrlsFailBeforeSending) {
  TestServer server;
  server.Start();
  // Port 99999 is above the limit of 65535. The last URL needs its explicit length of 11, since a
  // plain literal would end at the NUL and lose the x behind it.
  const std::string urls[] = {
      server.Url("/a b"), "not a url", "/v1/relative",       "ftp://example.com/",
      "http://[::1/",     "http://",   "http://host:99999/", std::string("http://h/\0x", 11),
  };
  Client client;
  for (const auto& url : urls) {
    auto request = NewRequest("GET", url);
    ASSERT_FALSE(request) << url;
    EXPECT_TRUE(contains(request.error().message, "invalid URL")) << request.error().message;
    auto response = client.Send({"GET", url, {}, {}});
    ASSERT_FALSE(response) << url;
    // NewRequest and Send must reject a URL with the same words, whichever of them meets it first.
    EXPECT_EQ(response.error().message, request.error().message);
  }
  EXPECT_TRUE(server.Seen().empty());

  auto good = NewRequest("POST", server.Url("/echo?x=1"), "{}");
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good->method, "POST");
  EXPECT_EQ(good->body, "{}");
}

TEST(Errors, BadHeadersAreRefusedWithoutEchoingValues) {
  TestServer server;
  server.Start();
  Client client;
  // Sent as it stands, the line break would end the Authorization header and start a second one,
  // "X: y". The message names the header but leaves out its value.
  auto injected =
      client.Send({"GET", server.Url("/echo"), {{"Authorization", "s3cret\r\nX: y"}}, {}});
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error().message,
            "invalid value for HTTP header Authorization: it contains a line break");
  auto badName = client.Send({"GET", server.Url("/echo"), {{"Bad Name", "v"}}, {}});
  ASSERT_FALSE(badName);
  auto badMethod = client.Send({"GE T", server.Url("/echo"), {}, {}});
  ASSERT_FALSE(badMethod);
  EXPECT_TRUE(server.Seen().empty());
}

TEST(Errors, MissingLibcurlIsAClearError) {
  auto api = LoadCurlFrom({"libcurl-missing-a.so.4", "libcurl-missing-b.so.4"});
  ASSERT_FALSE(api);
  EXPECT_TRUE(contains(api.error().message,
                       "HTTP needs libcurl, but none of libcurl-missing-a.so.4, "
                       "libcurl-missing-b.so.4 could be loaded"))
      << api.error().message;
}

}  // namespace
}  // namespace vorlane::http
