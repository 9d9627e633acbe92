/*
 * Reads and writes a question's two fds directly with system calls, without buffering. ReadLine is
 * built on ReadByte, so both treat interruptions and end of input alike. Calls broken off by a
 * signal are repeated, and other read or write failures are returned with their errno.
 */
#include "lib/prompt/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/term/term.h"

namespace vorlane::prompt {

Terminal& Terminal::Standard() {
  static Terminal standard(0, 2);
  return standard;
}

bool Terminal::Interactive() const {
  const auto& streams = term::Streams::Get();
  return streams.IsTerminalFd(in_) && streams.IsTerminalFd(out_);
}

int Terminal::Width() const {
  winsize ws{};
  // A terminal may report 0 columns when its size was never set, which also falls back to 80.
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

Result<std::optional<char>> Terminal::ReadByte() {
  for (;;) {
    char c = 0;
    ssize_t n = read(in_, &c, 1);
    if (n == 1) return c;
    if (n == 0) return std::nullopt;
    if (errno == EINTR) continue;
    // A terminal whose other side went away reads as EIO: that is end of input.
    if (errno == EIO) return std::nullopt;
    return Fail(std::string("read from terminal: ") + std::strerror(errno), errno);
  }
}

bool Terminal::Readable(int timeoutMs) const {
  pollfd p{in_, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    // A hang-up counts as readable too, so the next ReadByte may still find end of input. A poll
    // error counts as not readable.
    return r > 0;
  }
}

Result<std::optional<std::string>> Terminal::ReadLine() {
  std::string line;
  // Tells an empty line from end of input. A last line without a line end is still returned.
  bool any = false;
  for (;;) {
    auto c = ReadByte();
    if (!c) return Fail(c.error());
    if (!*c) break;
    any = true;
    if (**c == '\n') break;
    line.push_back(**c);
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Status Terminal::Write(std::string_view text) {
  // write may take only part of the text, so the rest is sent in further rounds.
  while (!text.empty()) {
    ssize_t n = write(out_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("write to terminal: ") + std::strerror(errno), errno);
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

}  // namespace vorlane::prompt
