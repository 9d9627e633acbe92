// A bare socket client for what an HTTP library hides: several requests on one
// connection, and replies that break off mid-body.
#pragma once

#include <string>

namespace vorlane::testing {

struct RawReply {
  std::string head;      // status line and headers
  std::string body;      // what arrived of the body
  size_t announced = 0;  // Content-Length
  bool closed = false;   // the server closed the connection after this reply
  int status() const;
};

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // Reads one reply with a Content-Length body, or up to the connection's end (5 s bound).
  RawReply read();

 private:
  int fd_ = -1;
  std::string pending_;
};

}  // namespace vorlane::testing
