/*
 * Turns the bytes of a raw-mode terminal into one Key per ReadKey call. ReadKey maps control bytes
 * itself, hands ESC to readEscape and otherwise gathers a whole UTF-8 character into the key's
 * text. No state is kept between calls, so a sequence has to be consumed within the call that met
 * its first byte. A failed read comes back as an error.
 */
#include "lib/prompt/keys.h"

namespace vorlane::prompt {
namespace {

// A lone ESC is told from the start of a sequence by whether more bytes follow soon.
constexpr int kEscapeWaitMs = 50;

Key make(Key::Kind kind) { return Key{kind, {}}; }

Key::Kind finalToKind(char c) {
  switch (c) {
    case 'A':
      return Key::Kind::Up;
    case 'B':
      return Key::Kind::Down;
    case 'C':
      return Key::Kind::Right;
    case 'D':
      return Key::Kind::Left;
    case 'H':
      return Key::Kind::Home;
    case 'F':
      return Key::Kind::End;
    default:
      return Key::Kind::Other;
  }
}

// Runs once ESC itself has been read. Only the first byte after it is waited for with a time
// limit; the reads after that block.
Result<Key> readEscape(Terminal& term) {
  if (!term.Readable(kEscapeWaitMs)) return make(Key::Kind::Other);
  auto b = term.ReadByte();
  if (!b) return Fail(b.error());
  if (!*b) return make(Key::Kind::Eof);
  if (**b == 'O') {
    auto f = term.ReadByte();
    if (!f) return Fail(f.error());
    if (!*f) return make(Key::Kind::Eof);
    return make(finalToKind(**f));
  }
  // The byte after ESC is already taken, so Alt-x gives one Other and no stray "x".
  if (**b != '[') return make(Key::Kind::Other);
  // CSI: parameter bytes until a final byte in 0x40..0x7e.
  std::string params;
  for (int i = 0; i < 16; ++i) {
    auto f = term.ReadByte();
    if (!f) return Fail(f.error());
    if (!*f) return make(Key::Kind::Eof);
    char c = **f;
    if (c >= 0x40 && c <= 0x7e) {
      if (c == '~') {
        // Terminals differ in the number they send for Home and End. Others, such as ESC [ 3 ~ for
        // Delete, become Other.
        if (params == "1" || params == "7") return make(Key::Kind::Home);
        if (params == "4" || params == "8") return make(Key::Kind::End);
        return make(Key::Kind::Other);
      }
      // Parameters are dropped here: Ctrl-Right, sent as ESC [ 1 ; 5 C, counts as plain Right.
      return make(finalToKind(c));
    }
    params.push_back(c);
  }
  return make(Key::Kind::Other);
}

}  // namespace

Result<Key> ReadKey(Terminal& term) {
  auto b = term.ReadByte();
  if (!b) return Fail(b.error());
  if (!*b) return make(Key::Kind::Eof);
  unsigned char c = static_cast<unsigned char>(**b);
  switch (c) {
    case 0x03:
      return make(Key::Kind::Interrupt);
    case 0x04:
      return make(Key::Kind::Eof);
    case 0x15:
      return make(Key::Kind::KillLine);
    case '\r':
    case '\n':
      return make(Key::Kind::Enter);
    case 0x7f:
    case 0x08:
      return make(Key::Kind::Backspace);
    case ' ':
      // Carries its text too, so line editing can append it while a list uses the kind to toggle.
      return Key{Key::Kind::Space, " "};
    case 0x1b:
      return readEscape(term);
    default:
      break;
  }
  if (c < 0x20) return make(Key::Kind::Other);
  std::string text(1, static_cast<char>(c));
  // Gather the continuation bytes of a UTF-8 character.
  int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
  // For example 0xe2 starts a three-byte character, so two more bytes are read. End of input in
  // the middle keeps what has been gathered.
  for (int i = 0; i < more; ++i) {
    auto n = term.ReadByte();
    if (!n) return Fail(n.error());
    if (!*n) break;
    text.push_back(**n);
  }
  return Key{Key::Kind::Char, text};
}

}  // namespace vorlane::prompt
