// The request trace: one record per request of any client, and URLs shown
// without their secrets.
#include "lib/http/trace.h"

#include <gtest/gtest.h>

#include "lib/http/http.h"
#include "tests/lib/http/test_server.h"

namespace vorlane::http {
namespace {

TEST(RedactURL, HidesUserInfoAndSecretQueryValues) {
  struct Case {
    std::string url, expected;
  } cases[] = {
      {"https://api.example.com/v1/x?a=1", "https://api.example.com/v1/x?a=1"},
      {"https://bob:hunter2@repo.example.com/c.tgz", "https://REDACTED@repo.example.com/c.tgz"},
      {"https://tok@repo.example.com", "https://REDACTED@repo.example.com"},
      {"https://h/p?token=abc&id=7&X-Amz-Signature=f00&api_key=k&Password=p&sig=s",
       "https://h/p?token=REDACTED&id=7&X-Amz-Signature=REDACTED&api_key=REDACTED&"
       "Password=REDACTED&sig=REDACTED"},
      {"https://h/p?access%5Ftoken=abc&code=c",
       "https://h/p?access%5Ftoken=REDACTED&code=REDACTED"},
      {"https://h/p?flag&labelSelector=app%3Ddb", "https://h/p?flag&labelSelector=app%3Ddb"},
      {"https://h/p#access_token=abc", "https://h/p#REDACTED"},
      // An "@" in the path is no user-info.
      {"https://h/users/@me?x=1", "https://h/users/@me?x=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactURL(c.url), c.expected) << c.url;
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTraceSink([this](const TraceRecord& r) { records_.push_back(r); });
  }
  void TearDown() override { SetTraceSink({}); }
  std::vector<TraceRecord> records_;
};

TEST_F(Trace, OneRecordPerRequestOfAnyClient) {
  testing::TestServer server;
  server.Http().Get("/blob", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(70000, 'x'), "application/octet-stream");
  });
  server.Start();
  Client client;
  auto sent = NewRequest("POST", server.Url("/echo?token=t0p&x=1"), "{\"key\":\"k3y\"}");
  ASSERT_TRUE(sent);
  sent->headers.emplace_back("Authorization", "Bearer s3cret");
  ASSERT_TRUE(client.Send(*sent));
  auto blob = NewRequest("GET", server.Url("/blob"));
  size_t streamed = 0;
  ASSERT_TRUE(client.Stream(*blob, [&](std::string_view c) {
    streamed += c.size();
    return true;
  }));
  Client other;
  ASSERT_TRUE(other.Send(*NewRequest("GET", server.Url("/status/404"))));
  ASSERT_EQ(records_.size(), 3u);
  EXPECT_EQ(records_[0].method, "POST");
  EXPECT_EQ(records_[0].url, server.Url("/echo?token=REDACTED&x=1"));
  EXPECT_EQ(records_[0].status, 200);
  EXPECT_EQ(records_[0].bytes, 4u);  // "echo"
  EXPECT_EQ(records_[1].status, 200);
  EXPECT_EQ(records_[1].bytes, 70000u);
  EXPECT_EQ(streamed, 70000u);
  EXPECT_EQ(records_[2].status, 404);
  for (const auto& r : records_) {
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_GT(r.duration.count(), 0);
  }
}

TEST_F(Trace, AFailedRequestIsRecordedWithItsError) {
  Client client({.connectTimeout = 2});
  std::string url;
  // Nobody listens on the port once the server is gone.
  {
    testing::TestServer gone;
    gone.Start();
    url = gone.Url("/echo");
  }
  ASSERT_FALSE(client.Send(*NewRequest("GET", url)));
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].status, 0);
  EXPECT_FALSE(records_[0].error.empty());
}

}  // namespace
}  // namespace vorlane::http
