// One-line progress displays ("\r\033[K" then the text, redrawn in place).
// Such a line must never wrap: the next redraw erases only the last row, so
// every wrapped row would stay on the screen.
#pragma once

#include <string>
#include <string_view>

namespace vorlane::term {

// The width in columns of the terminal on fd, asked each time so that a
// redraw follows a resize; 0 when fd is no terminal.
int Columns(int fd);

// head followed by tail, cut to fit in `columns` - 1 columns (the last one
// stays free: writing it makes some terminals wrap). head gives way first,
// ending in "..." where it was cut, so a changing tail (a count, a time)
// stays readable; tail is cut only when it alone does not fit. A column is
// a UTF-8 character; columns <= 0 cuts nothing.
std::string FitLine(std::string_view head, std::string_view tail, int columns);

}  // namespace vorlane::term
