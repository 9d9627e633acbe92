/*
 * Tests the HTTP client over real connections, looking both at the request that leaves it and at
 * the response it hands back. RawServer answers with given bytes and returns the last request as
 * raw text, which parseWire takes apart; TestServer handles routes and records the requests it has
 * seen. The tests read those records after Send has returned. The later tests count distinct
 * client ports to show that one connection is reused, and share one client among several threads.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cmd/utils/http_client.h"
#include "lib/http/http.h"
#include "test_server.h"

namespace vorlane::http {
namespace {

using testing::RawServer;
using testing::TestServer;

// The request as sent: request line, headers by lower-case name, body.
struct Wire {
  std::string requestLine;
  // A header sent twice would keep only its last value here.
  std::map<std::string, std::string> headers;
  std::string body;
};

// Without the blank line that ends the headers the result stays empty, so the caller's comparisons
// fail on an incomplete request.
Wire parseWire(const std::string& raw) {
  Wire wire;
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return wire;
  wire.body = raw.substr(end + 4);
  // Keeps the line break of the last header, so every header line ends in one and the search in
  // the loop finds it. For "GET / HTTP/1.1\r\nA: b\r\n\r\n" the blank line is found at 20 and head
  // has 22 characters, so the loop runs once, from 16 to 22.
  std::string head = raw.substr(0, end + 2);
  size_t line = head.find("\r\n");
  wire.requestLine = head.substr(0, line);
  for (size_t at = line + 2; at < head.size();) {
    size_t next = head.find("\r\n", at);
    std::string field = head.substr(at, next - at);
    size_t colon = field.find(':');
    std::string name = field.substr(0, colon);
    // The cast to unsigned char is required, since tolower is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header with nothing after its colon finds no value and is stored as an empty string, not
    // dropped.
    size_t value = field.find_first_not_of(' ', colon + 1);
    wire.headers[name] = value == std::string::npos ? "" : field.substr(value);
    at = next + 2;
  }
  return wire;
}

TEST(Client, SendsMethodHeadersAndBodyAsGiven) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
    std::optional<std::string> contentLength;  // nullopt: header absent
  };
  // Without a body, POST and PATCH still announce a length of 0, whereas GET and DELETE send no
  // Content-Length. An empty POST body looks the same on the wire as none.
  const Case cases[] = {
      {"GET", std::nullopt, std::nullopt},
      {"GET", "{}", "2"},
      {"POST", std::nullopt, "0"},
      {"POST", "", "0"},
      {"POST", "{}", "2"},
      {"DELETE", std::nullopt, std::nullopt},
      {"DELETE", "{}", "2"},
      {"PUT", "{\"a\":1}", "7"},
      {"PATCH", std::nullopt, "0"},
  };
  // The length matches "echo", and "Connection: close" rules out reuse, so the one client has to
  // connect anew for each case.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\necho");
  Client client;
  for (const auto& c : cases) {
    std::string label = c.method + " " + (c.body ? "\"" + *c.body + "\"" : "no body");
    // The escape, the plus sign and the query must reach the request line unchanged, neither
    // decoded nor encoded again.
    Request request{c.method,
                    server.Url("/p/a%20b?q=1&r=x+y"),
                    {{"Authorization", "Bearer t0k"}, {"X-Empty", ""}},
                    c.body};
    auto response = client.Send(request);
    ASSERT_TRUE(response) << label << ": " << response.error().message;
    EXPECT_EQ(response->status, 200) << label;
    EXPECT_EQ(response->body, "echo") << label;

    Wire got = parseWire(server.LastRequest());
    EXPECT_EQ(got.requestLine, c.method + " /p/a%20b?q=1&r=x+y HTTP/1.1") << label;
    EXPECT_EQ(got.body, c.body.value_or("")) << label;
    // Keeps an absent header (nullopt) apart from an empty one (""), which the x-empty check
    // depends on.
    auto header = [&](const char* name) -> std::optional<std::string> {
      auto it = got.headers.find(name);
      if (it == got.headers.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(header("content-length"), c.contentLength) << label;
    EXPECT_EQ(header("transfer-encoding"), std::nullopt) << label;
    EXPECT_EQ(header("authorization"), "Bearer t0k") << label;
    EXPECT_EQ(header("x-empty"), "") << label;
    EXPECT_EQ(header("host").value_or("").substr(0, 10), "127.0.0.1:") << label;
    // Nothing the caller did not ask for.
    EXPECT_EQ(header("content-type"), std::nullopt) << label;
    EXPECT_EQ(header("expect"), std::nullopt) << label;
    EXPECT_EQ(header("accept"), std::nullopt) << label;
  }
}

TEST(Client, RealServerReceivesBodies) {
  TestServer server;
  server.Start();
  Client client;
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"POST", "{}"}, {"DELETE", "{}"}, {"DELETE", std::nullopt}, {"GET", std::nullopt}};
  for (const auto& [method, body] : cases) {
    ASSERT_TRUE(client.Send({method, server.Url("/echo"), {}, body}));
    auto seen = server.Seen().back();
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.body, body.value_or(""));
    EXPECT_EQ(seen.headers.count("Content-Length"), body ? 1u : 0u);
  }
}

// With "Expect: 100-continue" a client waits for the server's go-ahead before it sends a large
// body; this checks that the header is not sent.
TEST(Client, LargeBodyIsSentWithoutContinueRoundTrip) {
  TestServer server;
  server.Start();
  std::string big(200000, 'x');
  auto response =
      Client().Send({"POST", server.Url("/echo"), {{"Content-Type", "text/plain"}}, big});
  ASSERT_TRUE(response) << response.error().message;
  auto seen = server.Seen();
  // ASSERT, because the lines below index the first element.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, big);
  EXPECT_EQ(seen[0].headers.find("Content-Type")->second, "text/plain");
  EXPECT_EQ(seen[0].headers.count("Expect"), 0u);
}

TEST(Client, StatusTextAndBodyForEachStatus) {
  TestServer server;
  server.Start();
  // The 302 must come back as the response itself, so redirects are not followed.
  const std::pair<int, std::string> cases[] = {{200, "200 OK"},
                                               {201, "201 Created"},
                                               {404, "404 Not Found"},
                                               {500, "500 Internal Server Error"},
                                               {302, "302 Found"}};
  Client client;
  for (const auto& [code, text] : cases) {
    auto response = client.Send({"GET", server.Url("/status/" + std::to_string(code)), {}, {}});
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, code);
    EXPECT_EQ(response->statusText, text);
    EXPECT_EQ(response->body, "body of " + std::to_string(code));
    EXPECT_EQ(FindHeader(response->headers, "content-type"), "text/plain");
  }
}

TEST(Client, StatusTextFromTheServersStatusLine) {
  struct Case {
    std::string statusLine;
    int status;
    std::string text;
  };
  // The server's own phrase wins. If it is missing or blank, the standard one for the code is
  // filled in, and a code without one, such as 299, gives just the number.
  const Case cases[] = {
      {"HTTP/1.1 404 Nope, not here", 404, "404 Nope, not here"},
      {"HTTP/1.1 404", 404, "404 Not Found"},
      {"HTTP/1.1 503 ", 503, "503 Service Unavailable"},
      {"HTTP/1.0 299 Odd", 299, "299 Odd"},
      {"HTTP/1.1 299", 299, "299"},
  };
  for (const auto& c : cases) {
    RawServer server(c.statusLine + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
    auto response = Client().Send({"GET", server.Url("/"), {}, {}});
    ASSERT_TRUE(response) << c.statusLine << ": " << response.error().message;
    EXPECT_EQ(response->status, c.status) << c.statusLine;
    EXPECT_EQ(response->statusText, c.text) << c.statusLine;
    EXPECT_EQ(response->body, "hi") << c.statusLine;
  }
}

// Several requests, one connection: counted by the client ports the server saw.
std::set<int> clientPorts(Client& client, TestServer& server) {
  const char* methods[] = {"GET", "POST", "DELETE", "GET", "POST", "PUT"};
  for (const char* method : methods) {
    auto response = client.Send({method, server.Url("/echo"), {}, std::string("{}")});
    EXPECT_TRUE(response) << response.error().message;
  }
  // A 404 from a missing route must not cost the connection either.
  EXPECT_TRUE(client.Send({"GET", server.Url("/missing"), {}, {}}));
  EXPECT_TRUE(client.Send({"GET", server.Url("/echo"), {}, {}}));
  // Six methods plus the final GET make seven; the request to the missing route is not recorded.
  // The count holds only if the server has seen nothing before this call.
  EXPECT_EQ(server.Seen().size(), std::size(methods) + 1);
  std::set<int> ports;
  // A second connection open beside the first would add another port to the set, so a size of one
  // means that the connection was reused.
  for (const auto& seen : server.Seen()) ports.insert(seen.remotePort);
  return ports;
}

TEST(Client, ReusesOneConnectionForAllRequests) {
  TestServer server;
  server.Start();
  Client client;
  EXPECT_EQ(clientPorts(client, server).size(), 1u);
}

TEST(Client, ServerClientIsOneKeepAliveClient) {
  // Both calls must return the same object, not equal copies.
  EXPECT_EQ(&utils::ServerClient(), &utils::ServerClient());
  TestServer server;
  // The process-wide client keeps its connection past this test: let the
  // server give up on it soon, so that stopping it does not wait long.
  server.Http().set_keep_alive_timeout(1);
  server.Start();
  EXPECT_EQ(clientPorts(utils::ServerClient(), server).size(), 1u);
}

TEST(Client, ThreadsShareOneClientSafely) {
  TestServer server;
  server.Start();
  Client client;
  std::vector<std::thread> threads;
  // Atomic because four threads increment it. Successes are counted here and checked once, after
  // the threads have ended.
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    // Captures the locals by reference, which is valid because all threads are joined before those
    // go out of scope.
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        auto r = client.Send({"POST", server.Url("/echo"), {}, std::string("x")});
        if (r && r->body == "echo") ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads with ten requests each; one failed or mixed-up response makes the total fall
  // short.
  EXPECT_EQ(ok.load(), 40);
}

}  // namespace
}  // namespace vorlane::http
