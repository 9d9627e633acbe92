/*
 * Compares the whole text that Table renders with the expected output, so a change in padding,
 * rules or trailing blanks fails a test. Each test sets the headers first, appends rows and then
 * calls Render or RenderBordered. Short rows and tables without rows are covered in both layouts.
 */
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
  // "äö" takes four bytes in UTF-8 but two columns, so the rule under A is two dashes. The third
  // cell of the row above has no column and is dropped.
  EXPECT_EQ(t.Render(), "A    B\n--   -\näö\nx    y\n");
}

TEST(Table, BorderedWithEmptyCrossingsKeepsLongCellsWholeAndRulesAsLongAsRows) {
  Table t({"ID", "CHART"});
  t.Append({"vorlane-0123456789abcdef", "äö"});
  t.Append({"a\nb"});
  // With an empty crossing the rule is one unbroken line: 24 + 5 for the cells, 4 for their
  // padding and 3 for the bars make 36 dashes. The line break in "a\nb" becomes a blank, so a row
  // stays on one line.
  EXPECT_EQ(t.RenderBordered({"|", ""}),
            "------------------------------------\n"
            "| ID                       | CHART |\n"
            "------------------------------------\n"
            "| vorlane-0123456789abcdef | äö    |\n"
            "| a b                      |       |\n"
            "------------------------------------\n");
  Table wide({"A", "B"});
  // The two-character bar counts in full: 3 * 2 + 2 * 3 = 12 dashes. Without rows the closing rule
  // is still drawn.
  EXPECT_EQ(wide.RenderBordered({"||", ""}),
            "------------\n|| A || B ||\n------------\n------------\n");
  Table empty({"A", "B"});
  EXPECT_EQ(empty.RenderBordered({}), "+---+---+\n| A | B |\n+---+---+\n+---+---+\n");
}

}  // namespace
}  // namespace vorlane::table
