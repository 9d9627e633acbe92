/*
 * Provides the loopback servers that the client tests talk to. TestServer runs httplib on its own
 * thread and records the requests its built-in routes receive, while RawServer answers each
 * connection with fixed bytes, so a test can control the exact reply. In both, the server side
 * writes what it saw under a mutex and the test reads a copy. TestServer has no port until Start()
 * is called, so Url() is useful only after that; RawServer is ready once constructed.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace vorlane::http::testing {
namespace {

// Binds to a port the kernel picks, stores it in port and returns a descriptor that the caller
// must close. A negative backlog skips listen, leaving a socket that is bound but accepts nothing.
// On failure the descriptor is closed before the exception is thrown.
int listenLoopback(int backlog, int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      (backlog >= 0 && listen(fd, backlog) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("bind/listen failed");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// Whether `request` holds a whole head and as many body bytes as it announced.
bool complete(const std::string& request) {
  size_t end = request.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = request.substr(0, end + 2);
  // Header names are case-insensitive, so the head is lowered before the search.
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = head.find("\r\ncontent-length:");
  // The searched text is 17 characters long, line break and colon included, so the number starts
  // right after it; stoul skips the blank. Without the header the length is 0.
  size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  // The 4 covers the blank line. If the head ends at 34 and announces 2 body bytes, 40 bytes are
  // needed.
  return request.size() >= end + 4 + length;
}

}  // namespace

TestServer::TestServer() {
  server_.set_tcp_nodelay(true);
  server_.set_keep_alive_max_count(1000);
  auto echo = [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.set_content("echo", "text/plain");
  };
  server_.Get("/echo", echo);
  server_.Post("/echo", echo);
  server_.Put("/echo", echo);
  server_.Patch("/echo", echo);
  server_.Delete("/echo", echo);
  server_.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
    record(req);
    res.status = std::stoi(req.matches[1]);
    res.set_content("body of " + std::string(req.matches[1]), "text/plain");
  });
}

// Routes are added before this call. It binds first, so that the port is known, then waits up to 5
// s for the server loop to run.
void TestServer::Start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestServer::~TestServer() {
  server_.stop();
  // The thread exists only if Start() got past binding, and joining one that never started would
  // throw.
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SeenRequest> TestServer::Seen() {
  std::lock_guard lock(mutex_);
  return seen_;
}

void TestServer::record(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  seen_.push_back(
      {request.method, request.path, request.body, request.headers, request.remote_port});
}

RawServer::RawServer(std::string reply) : reply_(std::move(reply)) {
  // The socket and port must be set before the thread starts, since serve() polls that descriptor
  // at once.
  listenFd_ = listenLoopback(16, port_);
  thread_ = std::thread([this] { serve(); });
}

// The descriptor is closed only after the join, so the thread never polls a number that was
// already released.
RawServer::~RawServer() {
  stop_ = true;
  thread_.join();
  close(listenFd_);
}

std::string RawServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string RawServer::LastRequest() {
  std::lock_guard lock(mutex_);
  return lastRequest_;
}

void RawServer::serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms limit lets the loop look at stop_ regularly even when nobody connects.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A request that is still incomplete after 5 s is answered anyway, so a stalled client cannot
    // hold the thread for good.
    while (!complete(request) && std::chrono::steady_clock::now() < deadline) {
      pollfd c{fd, POLLIN, 0};
      if (poll(&c, 1, 50) <= 0) continue;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      lastRequest_ = request;
    }
    (void)!write(fd, reply_.data(), reply_.size());
    shutdown(fd, SHUT_WR);
    close(fd);
  }
}

// Connecting to the returned port is refused as long as no other program takes it after the close.
int UnusedPort() {
  int port = 0;
  int fd = listenLoopback(-1, port);  // bound, never listening
  close(fd);
  return port;
}

}  // namespace vorlane::http::testing
