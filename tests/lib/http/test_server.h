// Loopback servers for the HTTP client tests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlane::http::testing {

// What the server saw of one request.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  int remotePort = 0;
};

// A cpp-httplib server on 127.0.0.1 with the route "/echo" (any method: records
// the request, answers 200 "echo") and "/status/<code>" (answers that code).
// Add more routes through Http() before Start().
class TestServer {
 public:
  TestServer();
  ~TestServer();

  httplib::Server& Http() { return server_; }
  void Start();
  std::string Url(const std::string& path) const;
  std::vector<SeenRequest> Seen();

 private:
  void record(const httplib::Request& request);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// Answers every connection with `reply` as raw bytes and closes it: for status
// lines that cpp-httplib would not write.
class RawServer {
 public:
  explicit RawServer(std::string reply);
  ~RawServer();
  std::string Url(const std::string& path) const;
  // The last request (head and body), as it came over the wire.
  std::string LastRequest();

 private:
  void serve();

  std::mutex mutex_;
  std::string lastRequest_;

  std::string reply_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A loopback port on which nothing listens.
int UnusedPort();

}  // namespace vorlane::http::testing
