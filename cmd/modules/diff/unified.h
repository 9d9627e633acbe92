// Unified diffs of two texts, line by line, in the format of `diff -u`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlane::modules::diff {

// The lines of a text, without their line ends; a last line without one
// counts as a line.
std::vector<std::string> SplitLines(std::string_view text);

// The hunks ("@@ -a,b +c,d @@" and their "-", "+" and " " lines, each ending
// in a line end) that turn `before` into `after`, with `context` unchanged
// lines around each change; "" when the two are equal. The edit is a
// shortest one (Myers' algorithm), so an inserted block is never shown as a
// changed one.
std::string UnifiedHunks(const std::vector<std::string>& before,
                         const std::vector<std::string>& after, size_t context = 3);

}  // namespace vorlane::modules::diff
