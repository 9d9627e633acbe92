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

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// Columns are separated by this many blanks.
inline constexpr size_t kColumnGap = 3;

}  // namespace vorlane::table
