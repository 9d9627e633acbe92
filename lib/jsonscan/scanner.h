// The value scanner behind ForEachItem: one JSON value at a time from a contiguous text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/jsonscan/jsonscan.h"

namespace vorlane::jsonscan::detail {

enum class Scan {
  Done,  // the value is complete
  More,  // the text ends inside it
  Bad,   // the text is not JSON here (or nests too deep)
};

class Scanner {
 public:
  // Where the text handed in starts in the whole document.
  void SetBase(const char* text, uint64_t offset) {
    text_ = text;
    base_ = offset;
  }
  // One value at p, inside `depth` open containers; its tokens are appended to item and p
  // moves past it on Done. Any other outcome leaves p and item unspecified.
  Scan Value(const char*& p, const char* end, size_t depth, Item& item);
  // Where the value at p (not white space) ends, without reading it: strings are skipped
  // by their quotes and containers by their brackets, so only well-formed text is bounded
  // right; Value on the bounded text tells. Line ends are counted on Done; hasText is set
  // when the value holds a string or a number.
  Scan Bound(const char*& p, const char* end, bool& hasText);
  // A string at p (at its opening quote), appended as a String token.
  Scan String(const char*& p, const char* end, Item& item);
  // A literal ("null", "true", "false") whose text is `word`.
  static Scan Literal(const char*& p, const char* end, std::string_view word);
  // Skips white space, counting line ends.
  const char* Space(const char* p, const char* end) {
    while (p < end) {
      char c = *p;
      if (c == ' ' || c == '\t' || c == '\r') {
        ++p;
      } else if (c == '\n') {
        ++lines;
        lineStart = base_ + static_cast<uint64_t>(++p - text_);
      } else {
        break;
      }
    }
    return p;
  }

  // Set once the text handed in is all there is: a number may then end where it does.
  bool final = false;
  // Line ends seen so far, and the document offset just past the last of them.
  uint64_t lines = 0;
  uint64_t lineStart = 0;

 private:
  Scan number(const char*& p, const char* end, Item& item);
  const char* text_ = nullptr;
  uint64_t base_ = 0;
  std::vector<uint32_t> open_;
};

}  // namespace vorlane::jsonscan::detail
