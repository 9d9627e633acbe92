/*
 * Measures a terminal and shortens a line to it, counting UTF-8 characters instead of bytes.
 */
#include "lib/term/line.h"

#include <sys/ioctl.h>

namespace vorlane::term {

namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

size_t characters(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += continuationByte(c) ? 0 : 1;
  return n;
}

// The first `count` characters of text.
std::string_view leading(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); ++i) {
    if (continuationByte(text[i])) continue;
    // Stops at the first byte of the next character, so the last one kept has its continuation
    // bytes.
    if (seen++ == count) break;
  }
  return text.substr(0, i);
}

}  // namespace

int Columns(int fd) {
  winsize ws{};
  // A terminal reporting zero columns gives 0 as well, which FitLine takes as no limit.
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) return ws.ws_col;
  return 0;
}

std::string FitLine(std::string_view head, std::string_view tail, int columns) {
  if (columns <= 0) return std::string(head) + std::string(tail);
  const size_t room = static_cast<size_t>(columns - 1);
  const size_t headSize = characters(head), tailSize = characters(tail);
  if (headSize + tailSize <= room) return std::string(head) + std::string(tail);
  constexpr std::string_view kCut = "...";
  // With 20 columns room is 19: a tail of 5 leaves a long head 19 - 5 - 3 = 11 characters before
  // the dots.
  if (tailSize + kCut.size() < room)
    return std::string(leading(head, room - tailSize - kCut.size())) + std::string(kCut) +
           std::string(tail);
  return std::string(leading(std::string(head) + std::string(tail), room));
}

}  // namespace vorlane::term
