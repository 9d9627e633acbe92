// Text from outside (a server, a file, a container) made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace vorlane::term {

// The text with every control character written as an escape ("\n", "\r", "\t", "\x1b"),
// C1 ones in their UTF-8 form (U+0080 to U+009F, which some terminals obey like ESC) as
// "\u009b": such text can neither colour the terminal, move its cursor nor start a forged
// line. With quoted, '"' and '\' get a backslash too.
std::string Visible(std::string_view text, bool quoted = false);
// The same, but line ends stay: for a text of several lines that the program itself built.
std::string VisibleLines(std::string_view text);

}  // namespace vorlane::term
