// Decides when a string must be quoted: whenever some YAML 1.1 or 1.2 reader could take its
// plain form for anything but the same string. Errs on the side of quoting.
#include <array>
#include <cstdint>
#include <string_view>

#include "lib/yaml/scalar.h"

namespace vorlane::yaml::detail {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";

// One lookup instead of a branch per indicator: the plain check runs for every scalar written.
constexpr auto kIsIndicator = [] {
  std::array<bool, 256> table{};
  for (char c : kIndicators) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isIndicator(char c) { return kIsIndicator[static_cast<unsigned char>(c)]; }

// Characters every number form of either version is made of (hex digits, radix letters,
// separators, exponent signs, sexagesimal colons).
bool isNumberChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_' || c == '.' ||
         c == ':' || c == '+' || c == '-' || c == 'x' || c == 'X' || c == 'o' || c == 'O';
}

// Generous: anything starting like a number and made only of number characters, the
// infinities and NaNs in any case, and anything starting like a date ("2020-1-...").
bool looksNumeric(std::string_view t) {
  std::string_view body = t;
  if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
  if (body.empty()) return false;
  if (body[0] == '.') {
    if (EqualsIgnoreCase(body, ".inf") || EqualsIgnoreCase(body, ".nan")) return true;
    if (body.size() < 2 || !isDigit(body[1])) return false;
  } else if (!isDigit(body[0])) {
    return false;
  }
  if (t.size() >= 6 && isDigit(t[0]) && isDigit(t[1]) && isDigit(t[2]) && isDigit(t[3]) &&
      t[4] == '-' && isDigit(t[5])) {
    return true;
  }
  for (char c : body) {
    if (!isNumberChar(c)) return false;
  }
  return true;
}

bool isReservedWord(std::string_view t) {
  if (t.size() > 5) return false;
  // Every word starts with one of these, in either case.
  switch (LowerAscii(t[0])) {
    case 't':
    case 'f':
    case 'y':
    case 'n':
    case 'o':
    case '~':
    case '<':
    case '=':
      break;
    default:
      return false;
  }
  static constexpr std::string_view kWords[] = {"true", "false", "yes",  "no", "on", "off",
                                                "y",    "n",     "null", "~",  "<<", "="};
  for (std::string_view w : kWords) {
    if (EqualsIgnoreCase(t, w)) return true;
  }
  return false;
}

// Code points a reader rejects, folds or treats as a line break in a plain scalar.
bool isUnsafeCodePoint(uint32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

}  // namespace

bool IsPrintable(std::string_view t) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const auto* end = p + t.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++p;
      continue;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || end - p < len) return false;
    uint32_t cp = c & (0x3F >> (len - 1));
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || isUnsafeCodePoint(cp)) {
      return false;
    }
    p += len;
  }
  return true;
}

bool IsPlainSafeSimple(std::string_view t) {
  if (t.empty()) return false;
  const char first = t[0];
  if (isIndicator(first) || first == ' ' || t.back() == ' ' || t.back() == ':') return false;
  if (t.starts_with("...")) return false;  // a document marker ("---" starts with an indicator)
  if (t.size() <= 5 && isReservedWord(t)) return false;
  return !((isDigit(first) || first == '.' || first == '+') && looksNumeric(t));
}

bool IsPlainSafe(std::string_view t) {
  if (!IsPlainSafeSimple(t)) return false;
  // One pass over the text: plain ASCII needs only the two pairs checked; anything else is
  // left to the full check.
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const auto* end = p + t.size();
  for (; p < end; ++p) {
    unsigned char c = *p;
    if (c > 0x3A && c < 0x7F) continue;
    if (c == ':' || c == ' ') {
      if (p + 1 < end && p[1] == (c == ':' ? ' ' : '#')) return false;
      continue;
    }
    if (c >= 0x20 && c < 0x7F) continue;
    if (c < 0x80) return false;
    // Beyond ASCII: the pairs before this byte are checked, those after it are too below.
    for (const auto* q = p; q + 1 < end; ++q) {
      if ((q[0] == ':' && q[1] == ' ') || (q[0] == ' ' && q[1] == '#')) return false;
    }
    return IsPrintable(t);
  }
  return true;
}

}  // namespace vorlane::yaml::detail
