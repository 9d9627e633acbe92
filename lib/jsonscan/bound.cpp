// Bounding a value without reading it: where it ends, found by its quotes and brackets.
#include <algorithm>
#include <cstdint>

#include "lib/jsonscan/scanner.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vorlane::jsonscan::detail {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Just past the closing quote of a string whose text starts at p, escapes skipped unread;
// nullptr when the text ends first.
const char* pastString(const char* p, const char* end) {
  for (;;) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      auto hits = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
      if (hits != 0) {
        p += __builtin_ctz(hits);
        break;
      }
      p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\') ++p;
    if (end - p < 2) return p < end && *p == '"' ? p + 1 : nullptr;
    if (*p == '"') return p + 1;
    p += 2;  // the escaped byte is never the string's end
  }
}

// The bits set, inline: the baseline instruction set has no popcount of its own.
inline size_t ones(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
}

#ifdef __SSE2__
// 64 bytes as bit masks of the bytes that matter when bounding a value.
struct Block64 {
  uint64_t quotes = 0, backslashes = 0, opens = 0, closes = 0, lineEnds = 0;
  explicit Block64(const char* p) {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i brace = _mm_set1_epi8('{'), bracket = _mm_set1_epi8('[');
    const __m128i braceEnd = _mm_set1_epi8('}'), bracketEnd = _mm_set1_epi8(']');
    const __m128i lineEnd = _mm_set1_epi8('\n');
    auto bits = [](__m128i eq) {
      return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq)));
    };
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const int at = 16 * i;
      quotes |= bits(_mm_cmpeq_epi8(v, quote)) << at;
      backslashes |= bits(_mm_cmpeq_epi8(v, backslash)) << at;
      opens |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, brace), _mm_cmpeq_epi8(v, bracket))) << at;
      closes |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, braceEnd), _mm_cmpeq_epi8(v, bracketEnd)))
                << at;
      lineEnds |= bits(_mm_cmpeq_epi8(v, lineEnd)) << at;
    }
  }
};
#endif

}  // namespace

Scan Scanner::Bound(const char*& at, const char* end, bool& hasText) {
  const char* p = at;
  const char c = *p;
  if (c == '"') {
    const char* past = pastString(p + 1, end);
    if (past == nullptr) return Scan::More;
    hasText = true;
    at = past;
    return Scan::Done;
  }
  if (c != '{' && c != '[') {
    // A literal or a number: up to whatever may follow a value.
    while (p < end && *p != ',' && *p != ']' && *p != '}' && *p != ' ' && *p != '\n' &&
           *p != '\t' && *p != '\r')
      ++p;
    if (p == at) return Scan::Bad;
    if (p == end && !final) return Scan::More;
    hasText = c == '-' || isDigit(c);
    at = p;
    return Scan::Done;
  }
  // A container: its brackets are counted outside its strings, 64 bytes at a time where no
  // backslash is among them, else a byte at a time.
  size_t open = 0;
  bool inString = false, escapeNext = false, quoted = false;
  uint64_t lineEnds = 0;
  const char* lastLineEnd = nullptr;
  auto lineEndsIn = [&](const char* block, uint64_t bits) {
    lineEnds += ones(bits);
    if (bits != 0) lastLineEnd = block + 63 - __builtin_clzll(bits);
  };
  auto done = [&](const char* past) {
    lines += lineEnds;
    if (lastLineEnd != nullptr) lineStart = base_ + static_cast<uint64_t>(lastLineEnd + 1 - text_);
    // Without a string, a digit can only be a number's.
    hasText = quoted || std::find_if(at, past, isDigit) != past;
    at = past;
    return Scan::Done;
  };
  while (p < end) {
    const char* stop = end;
#ifdef __SSE2__
    if (end - p >= 64) {
      stop = p + 64;
      if (!escapeNext) {
        Block64 m(p);
        if (m.backslashes == 0) {
          // Inside a string: an odd number of quotes at or before the byte.
          uint64_t inside = m.quotes;
          for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
          if (inString) inside = ~inside;
          inString = (inside >> 63) != 0;
          quoted = quoted || m.quotes != 0;
          const uint64_t opens = m.opens & ~inside, closes = m.closes & ~inside;
          const size_t closed = ones(closes);
          if (open > closed) {
            open = open + ones(opens) - closed;
          } else {
            // The value may end in this block: its brackets in order.
            for (uint64_t b = opens | closes; b != 0; b &= b - 1) {
              const int i = __builtin_ctzll(b);
              if ((opens >> i & 1) != 0) {
                ++open;
              } else if (--open == 0) {
                lineEndsIn(p, m.lineEnds & (i == 63 ? ~uint64_t{0} : (uint64_t{2} << i) - 1));
                return done(p + i + 1);
              }
            }
          }
          lineEndsIn(p, m.lineEnds);
          p += 64;
          continue;
        }
      }
    }
#endif
    for (; p < stop; ++p) {
      const char b = *p;
      if (inString) {
        if (escapeNext) {
          escapeNext = false;
        } else if (b == '\\') {
          escapeNext = true;
        } else if (b == '"') {
          inString = false;
        }
        continue;
      }
      switch (b) {
        case '"':
          inString = quoted = true;
          break;
        case '{':
        case '[':
          ++open;
          break;
        case '}':
        case ']':
          if (--open == 0) return done(p + 1);
          break;
        case '\n':
          ++lineEnds;
          lastLineEnd = p;
          break;
        default:
          break;
      }
    }
  }
  return Scan::More;
}

}  // namespace vorlane::jsonscan::detail
