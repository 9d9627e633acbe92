// The unified diff writer: diff -u's hunks, and always a shortest edit.
#include "cmd/modules/diff/unified.h"

#include <gtest/gtest.h>

#include <random>

namespace vorlane::modules::diff {
namespace {

// Checks UnifiedHunks against exact hunk text for small inputs, then against 300 pseudo-random
// pairs whose edits are replayed and counted. Texts are written as strings in which each letter
// stands for one line, so lines("ab") gives {"a", "b"} and "" gives no lines at all. The random
// test reads the hunks back through SplitLines, which has its own test at the end, and derives the
// smallest possible edit from commonLength.
std::vector<std::string> lines(const std::string& letters) {
  std::vector<std::string> out;
  for (char c : letters) out.emplace_back(1, c);
  return out;
}

TEST(UnifiedHunks, AsDiffUShowsThem) {
  struct Case {
    std::string name, before, after, hunks;
  } cases[] = {
      {"equal", "abc", "abc", ""},
      {"both empty", "", "", ""},
      {"all added", "", "ab", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"all removed", "a", "", "@@ -1 +0,0 @@\n-a\n"},
      {"one changed", "abcdefg", "abcXefg", "@@ -1,7 +1,7 @@\n a\n b\n c\n-d\n+X\n e\n f\n g\n"},
      {"context is cut to three lines", "abcdefghij", "abcdeXghij",
       "@@ -3,7 +3,7 @@\n c\n d\n e\n-f\n+X\n g\n h\n i\n"},
      {"inserted at the start", "abcdef", "Xabcdef", "@@ -1,3 +1,4 @@\n+X\n a\n b\n c\n"},
      {"appended", "abcdef", "abcdefX", "@@ -4,3 +4,4 @@\n d\n e\n f\n+X\n"},
      {"first line changed", "abcdefghijk", "Xbcdefghijk", "@@ -1,4 +1,4 @@\n-a\n+X\n b\n c\n d\n"},
      {"gap of six equal lines joins", "abcdefghi", "XbcdefgYi",
       "@@ -1,9 +1,9 @@\n-a\n+X\n b\n c\n d\n e\n f\n g\n-h\n+Y\n i\n"},
      {"gap of seven equal lines splits", "abcdefghij", "XbcdefghYj",
       "@@ -1,4 +1,4 @@\n-a\n+X\n b\n c\n d\n@@ -6,5 +6,5 @@\n f\n g\n h\n-i\n+Y\n j\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnifiedHunks(lines(c.before), lines(c.after)), c.hunks) << c.name;
}

// The length of a longest common subsequence, the plain way.
size_t commonLength(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // t[i][j] answers for the first i lines of a and the first j of b; row and column 0 stay 0
  // because an empty text shares nothing.
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

TEST(UnifiedHunks, TheEditIsShortestAndTurnsOneTextIntoTheOther) {
  // The fixed seed makes a failing round repeatable. Four letters over at most 14 lines give many
  // repeated lines, where several alignments compete.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::uniform_int_distribution<int> size(0, 14), letter(0, 3);
    std::string a, b;
    for (int i = size(random); i > 0; --i) a += static_cast<char>('a' + letter(random));
    for (int i = size(random); i > 0; --i) b += static_cast<char>('a' + letter(random));
    SCOPED_TRACE(a + " -> " + b);
    // With all of each text as context, the hunk is the whole edit.
    std::string hunks = UnifiedHunks(lines(a), lines(b), 100);
    std::string before, after;
    size_t edits = 0;
    for (const auto& line : SplitLines(hunks)) {
      if (line.starts_with("@@")) continue;
      // After the marker comes the one-letter line: ' ' feeds both texts, '-' only the old one and
      // '+' only the new one.
      if (line[0] != '+') before += line[1];
      if (line[0] != '-') after += line[1];
      if (line[0] != ' ') ++edits;
    }
    // Equal texts yield no hunk, so before and after stay empty and cannot be compared with a and
    // b.
    if (a == b) {
      EXPECT_EQ(hunks, "");
      continue;
    }
    EXPECT_EQ(before, a);
    EXPECT_EQ(after, b);
    // Lines outside the common subsequence are each removed or added once: "abc" to "abd" shares
    // 2, so 3 + 3 - 2 * 2 = 2 edits.
    EXPECT_EQ(edits, a.size() + b.size() - 2 * commonLength(lines(a), lines(b)));
  }
}

TEST(SplitLines, ALastLineWithoutItsEndCounts) {
  // The final newline ends "b" and does not start another, empty line; an empty line in the middle
  // is kept.
  EXPECT_EQ(SplitLines("a\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorlane::modules::diff
