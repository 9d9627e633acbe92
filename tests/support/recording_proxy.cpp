/*
 * Accepts loopback connections on a background thread, notes the first line received and answers
 * with a fixed 502 before closing. The constructor binds the socket and starts the thread, which
 * handles one connection at a time until the destructor raises stop_. seen_ is shared between that
 * thread and the test's calls, so mutex_ guards it.
 */
#include "tests/support/recording_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorlane::testing {

RecordingProxy::RecordingProxy() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The zero port in addr lets the kernel choose a free one, which getsockname reads back. On
  // failure no thread starts and port_ stays 0.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RecordingProxy::~RecordingProxy() {
  stop_ = true;
  // Joined before the socket closes, since serve() still polls listenFd_ until it sees stop_.
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

std::vector<std::string> RecordingProxy::Seen() {
  std::lock_guard lock(mutex_);
  return seen_;
}

void RecordingProxy::Clear() {
  std::lock_guard lock(mutex_);
  seen_.clear();
}

void RecordingProxy::serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string head;
    char buf[4096];
    // The request head, within a bounded time.
    for (int waited = 0; head.find("\r\n\r\n") == std::string::npos && waited < 40; ++waited) {
      pollfd c{fd, POLLIN, 0};
      if (::poll(&c, 1, 50) <= 0) continue;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Without a CRLF, find gives npos and substr keeps whatever arrived, possibly an empty
      // string.
      seen_.push_back(head.substr(0, head.find("\r\n")));
    }
    static constexpr char kReply[] =
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, kReply, sizeof kReply - 1);
    ::close(fd);
  }
}

}  // namespace vorlane::testing
