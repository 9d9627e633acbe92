// Plain-scalar resolution for the reader, written by hand: a regex per scalar would dominate
// parse time.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "lib/yaml/scalar.h"

namespace vorlane::yaml::detail {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above every base in use, so the single d >= base check rejects foreign characters as well as
  // digits too large for the base.
  return 99;
}

// Reads digits of the given base, allowing '_' separators; false on a foreign character, on no
// digit at all or on overflow.
bool readMagnitude(std::string_view digits, unsigned base, uint64_t& out) {
  uint64_t value = 0;
  bool any = false;
  for (char c : digits) {
    if (c == '_') continue;
    unsigned d = static_cast<unsigned>(digitValue(c));
    if (d >= base) return false;
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. In base 10, a value
    // of 1844674407370955161 can still take the digit 5, reaching the 64-bit maximum, but not 6.
    if (value > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    value = value * base + d;
    any = true;
  }
  out = value;
  return any;
}

// Digits alone are a float only when too long for an integer ("08" stays a string).
bool looksFloat(std::string_view t) {
  if (t.find_first_of(".eE") != std::string_view::npos) return true;
  // Needs a non-empty text, which ResolvePlain ensures. A bare sign leaves first equal to the size
  // and gives false.
  size_t first = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  return first < t.size() && t[first] >= '1' && t[first] <= '9';
}

}  // namespace

bool IsNull(std::string_view t) {
  // Just these spellings count: "nULL" stays a string.
  return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

// YAML 1.1 spells each boolean word in three ways only: "yes", "Yes", "YES".
bool isBoolWord(std::string_view t, std::string_view word) {
  if (t.size() != word.size()) return false;
  if (t == word) return true;
  // word must be lower case. "yES" fails here for its small first letter, and "YeS" fails below
  // because its rest is neither all lower nor all upper case.
  bool capitalised = t[0] == static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  if (!capitalised) return false;
  bool restLower = true, restUpper = true;
  for (size_t i = 1; i < t.size(); ++i) {
    restLower = restLower && t[i] == word[i];
    restUpper =
        restUpper && t[i] == static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
  }
  return restLower || restUpper;
}

std::optional<bool> ResolveBool(std::string_view t) {
  // No word is longer than "false", so longer text is turned away at once.
  if (t.empty() || t.size() > 5) return std::nullopt;
  for (std::string_view w : {"true", "yes", "on", "y"})
    if (isBoolWord(t, w)) return true;
  for (std::string_view w : {"false", "no", "off", "n"})
    if (isBoolWord(t, w)) return false;
  return std::nullopt;
}

std::optional<nlohmann::json> ResolveInt(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  bool ok = false;
  // A bare "0x" is too short for this branch and drops to the octal one, where 'x' is refused.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    ok = readMagnitude(t.substr(2), 16, magnitude);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'o' || t[1] == 'O')) {
    ok = readMagnitude(t.substr(2), 8, magnitude);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) {
    ok = readMagnitude(t.substr(2), 2, magnitude);
  } else if (t[0] == '0') {
    // "017" gives 15, while "08" is refused because 8 is no octal digit.
    ok = readMagnitude(t, 8, magnitude);  // "0" itself, or YAML 1.1 octal "017"
  } else if (t[0] >= '1' && t[0] <= '9') {
    ok = readMagnitude(t, 10, magnitude);
  }
  if (!ok) return std::nullopt;
  constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive: a magnitude of 9223372036854775808
    // is accepted, and 0 - magnitude wraps to the bits of the smallest int64_t.
    if (magnitude > kInt64Max + 1) return std::nullopt;
    return nlohmann::json(static_cast<int64_t>(0 - magnitude));
  }
  // Signed whenever it fits; only values from 9223372036854775808 up are stored as unsigned.
  if (magnitude <= kInt64Max) return nlohmann::json(static_cast<int64_t>(magnitude));
  return nlohmann::json(magnitude);
}

std::optional<nlohmann::json> ResolveFloat(std::string_view t) {
  bool negative = false;
  std::string_view body = t;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (body[0] == '.' && body.size() == 4) {
    std::string_view word = body.substr(1);
    if (EqualsIgnoreCase(word, "inf")) {
      double inf = std::numeric_limits<double>::infinity();
      return nlohmann::json(negative ? -inf : inf);
    }
    // Equal sizes mean that no sign was removed: ".nan" is accepted, but "-.nan" goes on to the
    // digit scan and is refused there.
    if (EqualsIgnoreCase(word, "nan") && body.size() == t.size()) {
      return nlohmann::json(std::numeric_limits<double>::quiet_NaN());
    }
  }
  // Mantissa digits with '_' separators and at most one '.', then an optional exponent.
  char stack[128];
  std::string heap;
  char* buf = stack;
  // Each input character adds at most one to the buffer, so the text's size is always enough room.
  // The heap is used only for unusually long scalars.
  if (t.size() + 1 > sizeof(stack)) {
    heap.resize(t.size() + 1);
    buf = heap.data();
  }
  size_t n = 0;
  // from_chars takes a leading '-' but not a '+', so a plus sign is dropped.
  if (negative) buf[n++] = '-';
  size_t i = 0;
  bool digits = false;
  bool dot = false;
  if (body[0] == '_') return std::nullopt;
  for (; i < body.size(); ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      buf[n++] = c;
      digits = true;
    } else if (c == '_') {
      continue;
    } else if (c == '.' && !dot) {
      buf[n++] = c;
      dot = true;
    } else {
      break;
    }
  }
  // Refuses text such as "." that has no digit in its mantissa.
  if (!digits) return std::nullopt;
  if (i < body.size()) {
    // The scan stopped at something that is neither digit, separator nor first dot, so only an
    // exponent may follow: "1.2.3" ends here at its second dot, and "2020-01-01" at its first
    // dash.
    if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
    buf[n++] = 'e';
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) buf[n++] = body[i++];
    size_t start = i;
    for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i) buf[n++] = body[i];
    // The exponent needs at least one digit and must end the text, so "1e" and "1e5x" are both
    // refused.
    if (i == start || i != body.size()) return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(buf, buf + n, value);
  if (end != buf + n) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves value untouched here; YAML readers give infinity or zero.
    std::string_view cleaned(buf, n);
    size_t e = cleaned.find('e');
    bool tiny = e != std::string_view::npos && e + 1 < n && buf[e + 1] == '-';
    double inf = std::numeric_limits<double>::infinity();
    value = tiny ? 0.0 : inf;
    if (negative) value = -value;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return nlohmann::json(value);
}

nlohmann::json ResolvePlain(std::string_view t) {
  if (t.empty()) return nullptr;
  switch (t[0]) {
    case '~':
      if (t.size() == 1) return nullptr;
      break;
    case 'n':
    case 'N':
      // Falls through when the text is not null, because "n" and "no" are boolean words.
      if (IsNull(t)) return nullptr;
      [[fallthrough]];
    case 'y':
    case 'Y':
    case 't':
    case 'T':
    case 'f':
    case 'F':
    case 'o':
    case 'O':
      if (auto b = ResolveBool(t)) return *b;
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '-':
    case '+':
    case '.':
      // Integers go first, since ResolveFloat would also accept "12" and turn it into 12.0.
      if (auto i = ResolveInt(t)) return std::move(*i);
      // Without this check ResolveFloat would read "08" as 8.0. A whole number too long for 64
      // bits does pass: 100000000000000000000 becomes the float 1e20.
      if (looksFloat(t)) {
        if (auto f = ResolveFloat(t)) return std::move(*f);
      }
      break;
    default:
      break;
  }
  // Whatever fits no other type ends up here as a string, such as "1:30" or "2020-01-01".
  return std::string(t);
}

}  // namespace vorlane::yaml::detail
