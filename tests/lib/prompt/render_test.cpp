#include "lib/prompt/render.h"

#include <gtest/gtest.h>

namespace vorlane::prompt {
namespace {

// The redraw moves up by these counts, so a wrong one scrolls garbage onto the screen.
TEST(CountRows, CountsWrappedRowsAndIgnoresEscapes) {
  struct Case {
    std::string frame;
    int width;
    int rows;
  } cases[] = {
      {"", 80, 1},
      {"? Name: ", 80, 1},
      {"a\nb\nc", 80, 3},
      {"line\n", 80, 2},
      {std::string(80, 'x'), 80, 1},  // the cursor waits at the last column
      {std::string(81, 'x'), 80, 2},
      {std::string(10, 'x') + "\n" + std::string(25, 'y'), 10, 4},
      {"\x1b[1;92m?\x1b[0m " + std::string(78, 'x'), 80, 1},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 3, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountRows(c.frame, c.width), c.rows) << c.frame;
  }
}

}  // namespace
}  // namespace vorlane::prompt
