// Keys of a terminal in raw mode.
#pragma once

#include <string>

#include "lib/core/result.h"
#include "lib/prompt/terminal.h"

namespace vorlane::prompt {

struct Key {
  enum class Kind {
    Char,  // text in `text` (one UTF-8 character)
    Enter,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Space,
    Interrupt,  // Ctrl-C
    Eof,        // Ctrl-D or end of input
    KillLine,   // Ctrl-U
    Other,      // anything else, ignored
  };
  Kind kind = Kind::Other;
  std::string text;
};

// Reads one key, decoding escape sequences (CSI and SS3 cursor keys).
Result<Key> ReadKey(Terminal& term);

}  // namespace vorlane::prompt
