// The pair of file descriptors a question talks through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/core/result.h"

namespace vorlane::prompt {

// Input and output fds of the prompts; the output defaults to standard error
// so that standard output stays clean for data. Does not own the fds.
class Terminal {
 public:
  explicit Terminal(int inFd = 0, int outFd = 2) : in_(inFd), out_(outFd) {}

  // Standard input and standard error.
  static Terminal& Standard();

  int in() const { return in_; }
  int out() const { return out_; }

  // Both ends are terminals: ask interactively.
  bool Interactive() const;
  // Columns of the output terminal (80 when unknown).
  int Width() const;

  // One byte of input; nullopt at end of input.
  Result<std::optional<char>> ReadByte();
  // Whether a byte arrives within the time (used to tell ESC from a key sequence).
  bool Readable(int timeoutMs) const;
  // One line without its end ("\n" or "\r\n"), read a byte at a time so that
  // nothing past the line is taken from a shared pipe; nullopt at end of input
  // with nothing read.
  Result<std::optional<std::string>> ReadLine();

  Status Write(std::string_view text);

 private:
  int in_;
  int out_;
};

}  // namespace vorlane::prompt
