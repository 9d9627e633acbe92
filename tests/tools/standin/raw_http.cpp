/*
 * Talks to a loopback port over one TCP socket and cuts the incoming bytes into HTTP replies.
 * Bytes past the end of one reply stay in pending_, so several requests can go out together and
 * their replies be read in order. A timeout or a close ends a read early with what has come so
 * far; callers compare the body's size with announced to notice.
 */
#include "tests/tools/standin/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace vorlane::testing {

// For "HTTP/1.1 404 Not Found" this reads the number after the first space. An empty head, as
// after a timeout, gives -1.
int RawReply::status() const {
  auto space = head.find(' ');
  return space == std::string::npos ? -1 : std::atoi(head.c_str() + space + 1);
}

RawConnection::RawConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed peer into an error return; otherwise SIGPIPE could kill the test process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

RawReply RawConnection::read() {
  RawReply reply;
  // Waits up to five seconds for more bytes. A timeout returns false with closed unset; the end of
  // the stream or a receive error sets it.
  auto fill = [&]() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      reply.closed = true;
      return false;
    }
    pending_.append(buf, static_cast<size_t>(n));
    return true;
  };
  while (pending_.find("\r\n\r\n") == std::string::npos) {
    if (!fill()) return reply;
  }
  auto end = pending_.find("\r\n\r\n");
  reply.head = pending_.substr(0, end);
  pending_.erase(0, end + 4);
  // Starting from each line break skips the status line. The value begins at 17: two for the break
  // plus 15 for "Content-Length:".
  for (size_t at = 0; (at = reply.head.find("\r\n", at)) != std::string::npos; at += 2) {
    if (strncasecmp(reply.head.c_str() + at + 2, "Content-Length:", 15) == 0) {
      reply.announced = std::strtoul(reply.head.c_str() + at + 17, nullptr, 10);
    }
  }
  while (pending_.size() < reply.announced && fill()) {
  }
  size_t take = std::min(pending_.size(), reply.announced);
  reply.body = pending_.substr(0, take);
  pending_.erase(0, take);
  if (reply.body.size() < reply.announced && !reply.closed) fill();
  return reply;
}

}  // namespace vorlane::testing
