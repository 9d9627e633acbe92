/*
 * Copies text byte by byte and spells control characters as escapes; both public functions share
 * one loop and differ only in its two flags.
 */
#include "lib/term/visible.h"

namespace vorlane::term {

namespace {

void appendHex(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

void appendVisible(std::string& out, char c) {
  auto byte = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are copied, which keeps UTF-8 characters whole.
  if (byte >= 0x20 && byte != 0x7f) {
    out += c;
  } else if (c == '\n') {
    out += "\\n";
  } else if (c == '\r') {
    out += "\\r";
  } else if (c == '\t') {
    out += "\\t";
  } else {
    out += "\\x";
    appendHex(out, byte);
  }
}

std::string visible(std::string_view text, bool quoted, bool keepLines) {
  std::string out;
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // U+009B is the bytes c2 9b, so the second byte already holds the two hex digits to print. A
    // c2 at the very end sees next as 0 and is copied.
    if (static_cast<unsigned char>(c) == 0xc2 && next >= 0x80 && next <= 0x9f) {
      out += "\\u00";
      appendHex(out, next);
      ++i;
      continue;
    }
    if (quoted && (c == '"' || c == '\\')) out += '\\';
    if (keepLines && c == '\n')
      out += c;
    else
      appendVisible(out, c);
  }
  return out;
}

}  // namespace

std::string Visible(std::string_view text, bool quoted) { return visible(text, quoted, false); }

std::string VisibleLines(std::string_view text) { return visible(text, false, true); }

}  // namespace vorlane::term
