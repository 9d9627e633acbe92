// A plain text table for the terminal: the header in capitals with a rule of
// "-" beneath it, no borders, every column padded to its widest cell.
#pragma once

#include <string>
#include <vector>

namespace vorlane::table {

class Table {
 public:
  explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}

  // Rows shorter than the header get empty cells; longer ones are cut.
  void Append(std::vector<std::string> row);
  // The whole table, each line ending with "\n" and without trailing blanks.
  std::string Render() const;

  // How RenderBordered draws: `column` between cells and on both edges,
  // `crossing` where a rule of "-" meets a column line (empty: the rule
  // runs through it).
  struct BorderStyle {
    std::string column = "|";
    std::string crossing = "+";
  };
  // The table with borders on all four sides: rules above the header, below
  // it and below the last row; every cell padded by one blank each side and
  // never wrapped (a line end in a cell shows as a blank).
  std::string RenderBordered(const BorderStyle& style) const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// Columns are separated by this many blanks.
inline constexpr size_t kColumnGap = 3;

}  // namespace vorlane::table
