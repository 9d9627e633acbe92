// Captures what the code under test writes to a standard stream (fd 1 or 2).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace vorlane::testing {

class CaptureFd {
 public:
  explicit CaptureFd(int fd) : fd_(fd) {
    std::fflush(nullptr);
    saved_ = dup(fd_);
    file_ = std::tmpfile();
    dup2(fileno(file_), fd_);
  }
  ~CaptureFd() {
    restore();
    std::fclose(file_);
  }
  // Stops capturing and returns everything written.
  std::string Text() {
    restore();
    return Peek();
  }
  // What has been written so far; capturing goes on.
  std::string Peek() const {
    std::string out;
    char buf[65536];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fileno(file_), buf, sizeof buf, at)) > 0) {
      out.append(buf, static_cast<size_t>(n));
      at += n;
    }
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace vorlane::testing
