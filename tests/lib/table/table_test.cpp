#include "lib/table/table.h"

#include <gtest/gtest.h>

namespace vorlane::table {
namespace {

TEST(Table, HeaderInCapitalsRuleBeneathColumnsPaddedToWidestCell) {
  Table t({"ID", "Default Project", "x"});
  t.Append({"local", "p", ""});
  t.Append({"a", "", "true"});
  EXPECT_EQ(t.Render(),
            "ID      DEFAULT PROJECT   X\n"
            "-----   ---------------   ----\n"
            "local   p\n"
            "a                         true\n");
}

TEST(Table, HeaderOnlyWhenNoRows) {
  Table t({"Id", "Url"});
  EXPECT_EQ(t.Render(), "ID   URL\n--   ---\n");
}

TEST(Table, ShortRowsAreFilledAndWideCharactersCountOnce) {
  Table t({"a", "b"});
  t.Append({"äö"});
  t.Append({"x", "y", "ignored"});
  EXPECT_EQ(t.Render(), "A    B\n--   -\näö\nx    y\n");
}

}  // namespace
}  // namespace vorlane::table
