/*
 * Exercises streamed responses against a local server whose routes send their bodies in controlled
 * steps. Chunks of a 200 reply go to the caller's handler, whose return value decides whether the
 * stream goes on; the body of another status is collected in the response instead. The tests share
 * atomics and a promise between the server's threads and the handler to show the order of events,
 * and they also cover early stops, failing handlers, broken connections and cancellation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "lib/http/http.h"
#include "test_server.h"

namespace vorlane::http {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;

TEST(Stream, DeliversEachChunkAsItArrives) {
  TestServer server;
  std::promise<void> release;
  // The server waits on this future between its two lines, and the handler fulfils the promise
  // when the first chunk arrives. A client that held chunks back until the end would not release
  // it.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> secondSent{false};
  server.Http().Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("first\n", 6);
      released.wait_for(5s);  // bounded, should the client never get the first line
      // Set before the second line is written, so a handler that still reads false has been called
      // before that line was sent.
      secondSent = true;
      sink.write("second\n", 7);
      sink.done();
      return true;
    });
  });
  server.Start();

  std::string received;
  bool secondSentBeforeFirstChunk = true;
  bool first = true;
  auto response =
      Client().Stream({"GET", server.Url("/stream"), {}, {}}, [&](std::string_view chunk) {
        if (first) {
          secondSentBeforeFirstChunk = secondSent;
          // A promise can be fulfilled only once; a second set_value would throw, so the flag
          // limits it to the first chunk.
          first = false;
          release.set_value();
        }
        received += chunk;
        return true;
      });
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_FALSE(secondSentBeforeFirstChunk);
  EXPECT_EQ(received, "first\nsecond\n");
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->statusText, "200 OK");
  // Chunks handed to the handler are not kept as well, so the body stays empty.
  EXPECT_EQ(response->body, "");
}

TEST(Stream, OtherStatusesCollectTheWholeBody) {
  TestServer server;
  server.Start();
  int calls = 0;
  // The comma expression counts the call and still returns true. The count has to stay 0, because
  // a 404 body goes into the response.
  auto response = Client().Stream({"GET", server.Url("/status/404"), {}, {}},
                                  [&](std::string_view) { return ++calls, true; });
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->statusText, "404 Not Found");
  EXPECT_EQ(response->body, "body of 404");
}

// A server stream of up to 500 lines, ended early by the client.
void addEndlessRoute(TestServer& server, std::atomic<int>& linesWritten) {
  server.Http().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 500; ++i) {
        // Once the client has gone the write fails and the provider gives up, so the line count
        // stays well below 500. Run to its end, the route would take at least 500 times 5 ms, or
        // 2.5 s.
        if (!sink.write("line\n", 5)) return false;
        ++linesWritten;
        std::this_thread::sleep_for(5ms);
      }
      sink.done();
      return true;
    });
  });
}

TEST(Stream, HandlerCanStopTheStream) {
  TestServer server;
  std::atomic<int> linesWritten{0};
  addEndlessRoute(server, linesWritten);
  server.Start();

  Client client;
  int chunks = 0;
  auto response = client.Stream({"GET", server.Url("/endless"), {}, {}},
                                [&](std::string_view) { return ++chunks < 3; });
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(chunks, 3);
  EXPECT_LT(linesWritten.load(), 500);
  // The client is still usable afterwards.
  auto next = client.Send({"GET", server.Url("/echo"), {}, {}});
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(next->body, "echo");
}

TEST(Stream, HandlerFailuresAreErrors) {
  TestServer server;
  std::atomic<int> linesWritten{0};
  addEndlessRoute(server, linesWritten);
  server.Start();
  Client client;

  // The exception does not leave Stream; it comes back as an error that includes its what() text.
  auto thrown = client.Stream({"GET", server.Url("/endless"), {}, {}},
                              [](std::string_view) -> bool { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().message, "stream handler failed: boom");

  std::string inner;
  // The nested Send on the same client is refused with an error of its own. The outer stream is
  // not harmed by it: the handler then returns false, which is an ordinary stop.
  auto outer = client.Stream({"GET", server.Url("/endless"), {}, {}}, [&](std::string_view) {
    auto again = client.Send({"GET", server.Url("/echo"), {}, {}});
    inner = again ? "succeeded" : again.error().message;
    return false;
  });
  ASSERT_TRUE(outer) << outer.error().message;
  EXPECT_EQ(inner, "HTTP client used again from inside its own stream handler");
}

TEST(Stream, BrokenStreamIsAnError) {
  TestServer server;
  server.Http().Get("/broken", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("partial\n", 8);
      // The final chunk that ends a chunked body is never sent, so the client can tell that the
      // reply was cut short. What arrived before has already reached the handler.
      return false;  // drops the connection mid-body
    });
  });
  server.Start();
  std::string received;
  auto response = Client().Stream({"GET", server.Url("/broken"), {}, {}}, [&](std::string_view c) {
    received += c;
    return true;
  });
  ASSERT_FALSE(response);
  EXPECT_EQ(received, "partial\n");
  EXPECT_NE(response.error().message.find("127.0.0.1:"), std::string::npos)
      << response.error().message;
}

}  // namespace
}  // namespace vorlane::http

namespace vorlane::http {
namespace {

TEST(Stream, ACancelFromAnotherThreadEndsAQuietStream) {
  TestServer server;
  std::atomic<bool> clientGone{false};
  server.Http().Get("/quiet", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("hello\n", 6);
      // Ends when the client disconnects, or after at least 500 times 10 ms, or 5 s. The 4 s bound
      // at the end of the test lies below that, so passing it means that the cancel ended the
      // stream.
      for (int i = 0; i < 500 && sink.is_writable(); ++i) std::this_thread::sleep_for(10ms);
      clientGone = true;
      sink.done();
      return true;
    });
  });
  server.Start();

  std::atomic<bool> cancel{false};
  Request request{"GET", server.Url("/quiet"), {}, {}};
  request.cancel = &cancel;
  auto start = std::chrono::steady_clock::now();
  auto response = Client().Stream(request, [&](std::string_view) {
    // After "hello" the server sends nothing more, so the handler cannot be relied on to stop the
    // stream. The client has to notice the flag while it waits for data.
    std::thread([&] { cancel = true; }).detach();
    return true;
  });
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message, "request cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

}  // namespace
}  // namespace vorlane::http
