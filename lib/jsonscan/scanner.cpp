/*
 * Reads one JSON value from a contiguous text into a flat list of tokens, checking grammar, UTF-8
 * and nesting on the way. Value drives the work in a loop, not by recursion: it hands strings,
 * literals and numbers to their own readers and keeps the unclosed containers on a stack of token
 * indices. Text without escapes stays where it is and tokens point into it, so the text must
 * outlive them; strings with escapes are rebuilt in the item's shared buffer. Each reader answers
 * Done, More or Bad, and the first answer other than Done ends the whole value.
 */
#include "lib/jsonscan/scanner.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "lib/core/limits.h"
#include "lib/core/strings.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vorlane::jsonscan::detail {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Past the bytes a string holds as they are: printable ASCII but the quote and the backslash.
// Sets odd when one of them is ':', ' ' or DEL (see Token::simple).
const char* plainRun(const char* p, const char* end, bool& odd) {
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i del = _mm_set1_epi8(0x7F);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed compare catches control characters and every byte of 0x80 and above alike.
    __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
    // These bytes do not end the run; they only cost the string its simple mark.
    __m128i rare = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, space)),
                                _mm_cmpeq_epi8(v, del));
    auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    auto rares = static_cast<unsigned>(_mm_movemask_epi8(rare));
    if (stops != 0) {
      unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
      // Only bytes before the stop belong to this run. With the stop at index 3 the mask is 0b111,
      // so a space after the closing quote does not set odd; at index 0 the mask is empty.
      if ((rares & ((1u << at) - 1)) != 0) odd = true;
      return p + at;
    }
    if (rares != 0) odd = true;
    p += 16;
  }
#endif
  // Takes the last bytes, fewer than 16, or the whole run where SSE2 is absent. Its tests must
  // match the vector ones, or a string's tokens would depend on its length.
  while (p < end) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
    if (c == ':' || c == ' ' || c == 0x7F) odd = true;
    ++p;
  }
  return p;
}

// The length of the UTF-8 sequence at p as a JSON reader accepts it (RFC 3629): 0 when
// malformed, -1 when the text ends inside it.
int utf8Length(const char* p, const char* end) {
  auto at = [&](int i) { return static_cast<unsigned char>(p[i]); };
  unsigned char c = at(0);
  int len;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  // C0 and C1 are left out because they could only begin overlong forms. The narrowed second-byte
  // ranges below do the same for E0 and F0, keep out surrogates after ED, and cap F4 at U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < len; ++i) {
    // Checked byte by byte, so a wrong byte already present gives 0 even if the sequence is also
    // cut short.
    if (p + i >= end) return -1;
    unsigned char b = at(i);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return len;
}

// Four hex digits after "\u" at p; -1 bad, -2 the text ends first.
long hex4(const char* p, const char* end) {
  // Four digits reach 0xFFFF at most, so negative results are free to carry the two failures.
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p + i >= end) return -2;
    int h = HexValue(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Picks the shortest form for the code point: U+20AC takes the three-byte branch and becomes E2 82
// AC. Surrogates must not come in; escape refuses or combines them first.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One escape at p (at its backslash), decoded onto out.
Scan escape(const char*& p, const char* end, std::string& out) {
  if (p + 1 >= end) return Scan::More;
  char c = p[1];
  p += 2;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      out += c;
      return Scan::Done;
    case 'b':
      out += '\b';
      return Scan::Done;
    case 'f':
      out += '\f';
      return Scan::Done;
    case 'n':
      out += '\n';
      return Scan::Done;
    case 'r':
      out += '\r';
      return Scan::Done;
    case 't':
      out += '\t';
      return Scan::Done;
    case 'u':
      break;
    default:
      return Scan::Bad;
  }
  long cp = hex4(p, end);
  if (cp < 0) return cp == -2 ? Scan::More : Scan::Bad;
  p += 4;
  // A low surrogate is valid only as the second half of a pair, which is consumed below.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return Scan::Bad;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A high surrogate needs "\u" and a low one at once.
    if (p + 2 > end) return Scan::More;
    if (p[0] != '\\' || p[1] != 'u') return Scan::Bad;
    long low = hex4(p + 2, end);
    if (low < 0) return low == -2 ? Scan::More : Scan::Bad;
    if (low < 0xDC00 || low > 0xDFFF) return Scan::Bad;
    p += 6;
    // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  appendUtf8(out, static_cast<uint32_t>(cp));
  return Scan::Done;
}

// Whether a JSON tree holds these integer digits as an integer (else as a float).
bool fitsInteger(std::string_view text) {
  bool negative = text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  // With no leading zeros, which number rules out, the shorter text is the smaller value, and at
  // equal length text order is numeric order. So 18446744073709551615 fits, while the same digits
  // ending in 6 do not.
  if (digits.size() != limit.size()) return digits.size() < limit.size();
  return digits <= limit;
}

// The value strtod gives, as a JSON tree reads floats.
double floatValue(std::string_view text) {
  double value = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return value;
  // Reached when from_chars reports out of range, where it leaves value unset. strtod needs a
  // terminated copy; it turns 1e400 into infinity, which number refuses, and 1e-400 into zero or
  // nearly so, which passes.
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

Scan Scanner::Literal(const char*& p, const char* end, std::string_view word) {
  size_t have = static_cast<size_t>(end - p);
  size_t n = have < word.size() ? have : word.size();
  // Compares only what both sides have, so "tr" at the end of the text is More but "tx" is Bad at
  // once. What follows the word is left to the caller.
  if (std::string_view(p, n) != word.substr(0, n)) return Scan::Bad;
  if (n < word.size()) return Scan::More;
  p += word.size();
  return Scan::Done;
}

Scan Scanner::String(const char*& at, const char* end, Item& item) {
  const char* p = at + 1;
  // Start of the raw bytes not yet copied to item.decoded; it matters only once an escape has been
  // seen.
  const char* run = p;
  bool escaped = false;
  bool odd = false;
  size_t offset = 0;
  for (;;) {
    p = plainRun(p, end, odd);
    if (p == end) return Scan::More;
    auto c = static_cast<unsigned char>(*p);
    if (c == '"') break;
    if (c == '\\') {
      if (!escaped) {
        escaped = true;
        // The buffer is shared by the item's strings, so this one's start is noted before its
        // first byte goes in.
        offset = item.decoded.size();
      }
      // Copies the plain stretch before the escape. For a\nb this adds "a", escape adds the line
      // end, and the closing step adds "b", giving size 3.
      item.decoded.append(run, p);
      Scan s = escape(p, end, item.decoded);
      if (s != Scan::Done) return s;
      run = p;
      continue;
    }
    if (c < 0x20) return Scan::Bad;
    odd = true;
    int n = utf8Length(p, end);
    if (n <= 0) return n < 0 ? Scan::More : Scan::Bad;
    p += n;
  }
  Token t;
  t.kind = Kind::String;
  t.simple = !escaped && !odd;
  if (escaped) {
    item.decoded.append(run, p);
    // An offset, not a pointer, since later strings may make the buffer grow and move.
    t.offset = static_cast<uint32_t>(offset);
    t.size = static_cast<uint32_t>(item.decoded.size() - offset);
  } else {
    t.data = at + 1;
    t.size = static_cast<uint32_t>(p - (at + 1));
  }
  item.tokens.push_back(t);
  item.hasText = true;
  at = p + 1;
  return Scan::Done;
}

// The grammar's number; the text ending right after it is More, as it might go on.
Scan Scanner::number(const char*& at, const char* end, Item& item) {
  const char* p = at;
  if (*p == '-') ++p;
  if (p == end) return final ? Scan::Bad : Scan::More;
  // A zero stands alone: in [012] the number ends after 0, and Value then refuses the 1 as neither
  // comma nor bracket.
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (p < end && isDigit(*p)) ++p;
  } else {
    return Scan::Bad;
  }
  bool isFloat = false;
  if (p < end && *p == '.') {
    isFloat = true;
    if (++p == end) return final ? Scan::Bad : Scan::More;
    if (!isDigit(*p)) return Scan::Bad;
    while (p < end && isDigit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    isFloat = true;
    if (++p == end) return final ? Scan::Bad : Scan::More;
    if (*p == '+' || *p == '-') {
      if (++p == end) return final ? Scan::Bad : Scan::More;
    }
    if (!isDigit(*p)) return Scan::Bad;
    while (p < end && isDigit(*p)) ++p;
  }
  // "12" at the end of a partial text could still become "123" or "12.5", so it counts as complete
  // only when final is set.
  if (p == end && !final) return Scan::More;
  std::string_view text(at, static_cast<size_t>(p - at));
  Token t;
  t.data = at;
  t.size = static_cast<uint32_t>(text.size());
  // An integer too large for 64 bits falls through and becomes a Float.
  if (!isFloat && fitsInteger(text)) {
    t.kind = Kind::Integer;
  } else {
    t.kind = Kind::Float;
    t.number = floatValue(text);
    if (!std::isfinite(t.number)) return Scan::Bad;
  }
  item.tokens.push_back(t);
  item.hasText = true;
  at = p;
  return Scan::Done;
}

Scan Scanner::Value(const char*& at, const char* end, size_t depth, Item& item) {
  const char* p = at;
  // A call that ended in More or Bad leaves its containers here.
  open_.clear();
  auto push = [&](Kind kind) {
    Token t;
    t.kind = kind;
    item.tokens.push_back(t);
  };
  // A key and its colon, p at the key's quote.
  auto key = [&]() {
    // A key becomes an ordinary String token, so an object's tokens run key, value, key, value.
    if (*p != '"') return Scan::Bad;
    Scan s = String(p, end, item);
    if (s != Scan::Done) return s;
    p = Space(p, end);
    if (p == end) return Scan::More;
    if (*p != ':') return Scan::Bad;
    ++p;
    return Scan::Done;
  };
  for (;;) {
    // A value is due.
    p = Space(p, end);
    if (p == end) return Scan::More;
    Scan s = Scan::Done;
    switch (*p) {
      case '{':
      case '[': {
        // Counts the containers around the value, those open within it and the one about to open.
        if (depth + open_.size() + 1 > kMaxNesting) return Scan::Bad;
        const bool isObject = *p == '{';
        // Taken before the push, so it is the index the container's token is about to get. Indices
        // stay valid when item.tokens reallocates.
        open_.push_back(static_cast<uint32_t>(item.tokens.size()));
        push(isObject ? Kind::Object : Kind::Array);
        p = Space(p + 1, end);
        if (p == end) return Scan::More;
        if (*p == (isObject ? '}' : ']')) {
          ++p;
          // One past the container's last token, which lets a reader jump over it: an empty array
          // at index 5 gets end 6.
          item.tokens[open_.back()].end = static_cast<uint32_t>(item.tokens.size());
          open_.pop_back();
          break;
        }
        if (isObject) {
          s = key();
          if (s != Scan::Done) return s;
        }
        // The container stays open and its first value is read next, skipping the closing steps
        // below.
        continue;
      }
      case '"':
        s = String(p, end, item);
        break;
      case 't':
        s = Literal(p, end, "true");
        push(Kind::True);
        break;
      case 'f':
        s = Literal(p, end, "false");
        push(Kind::False);
        break;
      case 'n':
        s = Literal(p, end, "null");
        push(Kind::Null);
        break;
      case '-':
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
        s = number(p, end, item);
        break;
      default:
        return Scan::Bad;
    }
    if (s != Scan::Done) return s;
    // After a value: close what ends here, then go on at the next value.
    for (;;) {
      // Stops right behind the outermost value; white space after it is not consumed.
      if (open_.empty()) {
        at = p;
        return Scan::Done;
      }
      p = Space(p, end);
      if (p == end) return Scan::More;
      Token& top = item.tokens[open_.back()];
      // Copied out because key() appends tokens and may leave top dangling; top is written only on
      // the closing path, where nothing has been appended since.
      const bool inObject = top.kind == Kind::Object;
      if (*p == ',') {
        p = Space(p + 1, end);
        if (p == end) return Scan::More;
        if (inObject) {
          s = key();
          if (s != Scan::Done) return s;
        }
        // Back to where a value is due, so a trailing comma fails: [1,] meets a bracket there, and
        // an object fails earlier, in key().
        break;
      }
      if (*p != (inObject ? '}' : ']')) return Scan::Bad;
      ++p;
      // Goes round again, as one value may end several containers. In [1,[2]] the tokens are 0 to
      // 3, and both the inner array (2) and the outer (0) get end 4.
      top.end = static_cast<uint32_t>(item.tokens.size());
      open_.pop_back();
    }
  }
}

}  // namespace vorlane::jsonscan::detail
