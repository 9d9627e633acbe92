// Puts a terminal into raw mode for the life of the object.
#pragma once

#include <termios.h>

#include "lib/core/result.h"

namespace vorlane::prompt {

// Raw input (no echo, no line editing, no signals from keys) with the cursor
// hidden on request. The previous attributes come back on destruction and,
// should SIGINT, SIGTERM, SIGHUP or SIGQUIT arrive meanwhile, from the signal
// handler before the signal takes its usual course. One at a time per process.
class RawMode {
 public:
  static Result<RawMode> Enter(int inFd, int outFd);
  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;
  RawMode(const RawMode&) = delete;
  ~RawMode();

 private:
  RawMode(int inFd, int outFd) : in_(inFd), out_(outFd) {}
  int in_;
  int out_;
  bool active_ = false;
};

}  // namespace vorlane::prompt
