// A loopback HTTP proxy that records the first line of each request
// ("CONNECT host:port HTTP/1.1", "GET http://host/path HTTP/1.1") and answers
// 502: enough to see whether a client went through it, and to where.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorlane::testing {

class RecordingProxy {
 public:
  RecordingProxy();
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Seen();
  void Clear();

 private:
  void serve();

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

}  // namespace vorlane::testing
