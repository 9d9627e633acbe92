/*
 * Answers questions about the standard streams, taking a forced value first and asking the system
 * otherwise. Nothing is cached, so each call sees the current state.
 */
#include "lib/term/term.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace vorlane::term {

Streams& Streams::Get() {
  static Streams streams;
  return streams;
}

bool Streams::IsTerminal(Stream s) const {
  const std::optional<bool>& forced = s == Stream::In    ? overrides_.in
                                      : s == Stream::Out ? overrides_.out
                                                         : overrides_.err;
  if (forced) return *forced;
  return isatty(static_cast<int>(s)) == 1;
}

bool Streams::IsTerminalFd(int fd) const {
  // The enumerators equal the descriptor numbers, which this cast relies on.
  if (fd >= 0 && fd <= 2) return IsTerminal(static_cast<Stream>(fd));
  return isatty(fd) == 1;
}

bool Streams::ColourWanted() const {
  if (overrides_.colour) return *overrides_.colour;
  const char* noColor = std::getenv("NO_COLOR");
  const char* termName = std::getenv("TERM");
  // An unset TERM does not rule colour out.
  return !(noColor && *noColor) && !(termName && std::string_view(termName) == "dumb");
}

}  // namespace vorlane::term
