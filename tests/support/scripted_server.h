// A loopback HTTP server (cpp-httplib) for fault cases of the platform
// clients: fixed replies by path, paths that accept a request and then send
// nothing, and replies streamed in timed pieces (a watch).
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorlane::testing {

class ScriptedServer {
 public:
  using Pieces = std::vector<std::pair<std::chrono::milliseconds, std::string>>;

  ScriptedServer();
  // Ends every stall, then stops.
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // The reply to any method on `path`: "/p?q" answers that query only, "/p"
  // any query (the exact form wins); other paths get 404.
  void Reply(const std::string& path, int status, std::string body, httplib::Headers headers = {});
  // `path` is accepted and answered with nothing until the server stops or
  // `limit` passes, then `status` with `body`.
  void Stall(const std::string& path, std::chrono::milliseconds limit, std::string body = "{}",
             int status = 200);
  // A 200 whose body comes in pieces, each after its delay; the stream then
  // stays open (quiet) until the server stops.
  void Stream(const std::string& path, Pieces pieces);

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // "METHOD /path?query" of each request, oldest first.
  std::vector<std::string> Seen();

 private:
  struct Route {
    int status = 200;
    std::string body;
    httplib::Headers headers;
    std::chrono::milliseconds stall{0};
    bool stream = false;
    Pieces pieces;
  };
  void handle(const httplib::Request& req, httplib::Response& res);
  // Waits up to `d` unless the server is stopping; false when stopping.
  bool pause(std::chrono::milliseconds d);

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;
  std::vector<std::string> seen_;
};

}  // namespace vorlane::testing
