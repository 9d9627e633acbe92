/*
 * Lays out a header and rows of strings as text columns, either with bare gaps or inside borders.
 * Both renderers work in two passes: the first takes each column's width from its widest cell, the
 * second writes every line through a helper that pads to those widths. Append gives each row as
 * many cells as the header, which is why the helpers may index cells by column without a check.
 */
#include "lib/table/table.h"

#include <algorithm>

namespace vorlane::table {

namespace {

// Width in characters: UTF-8 continuation bytes take no column.
size_t width(const std::string& s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Changes ASCII letters only; bytes of multi-byte UTF-8 characters pass through as they are.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void appendLine(std::string& out, const std::vector<std::string>& cells,
                const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) line.append(kColumnGap, ' ');
    line += cells[i];
    // The subtraction is unsigned: a cell wider than its column would wrap to a huge count, so
    // widths must come from these same cells.
    line.append(widths[i] - width(cells[i]), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out += line + "\n";
}

void appendBordered(std::string& out, const std::vector<std::string>& cells,
                    const std::vector<size_t>& widths, const std::string& column) {
  out += column;
  for (size_t i = 0; i < widths.size(); ++i) {
    std::string cell = cells[i];
    // One byte replaces one byte, so the cell keeps the width measured for it earlier.
    std::replace(cell.begin(), cell.end(), '\n', ' ');
    out += " " + cell;
    out.append(widths[i] - width(cell) + 1, ' ');
    out += column;
  }
  out += "\n";
}

}  // namespace

void Table::Append(std::vector<std::string> row) {
  row.resize(header_.size());
  rows_.push_back(std::move(row));
}

std::string Table::Render() const {
  std::vector<std::string> head;
  for (const auto& h : header_) head.push_back(upper(h));
  std::vector<size_t> widths;
  for (const auto& h : head) widths.push_back(width(h));
  for (const auto& row : rows_)
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));

  std::vector<std::string> rule;
  for (size_t w : widths) rule.emplace_back(w, '-');
  std::string out;
  appendLine(out, head, widths);
  appendLine(out, rule, widths);
  for (const auto& row : rows_) appendLine(out, row, widths);
  return out;
}

std::string Table::RenderBordered(const BorderStyle& style) const {
  std::vector<size_t> widths;
  for (const auto& h : header_) widths.push_back(width(h));
  for (const auto& row : rows_)
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
  // Without a crossing mark the rule runs on through the column lines, so it
  // is as long as the rows.
  const std::string crossing =
      style.crossing.empty() ? std::string(width(style.column), '-') : style.crossing;
  std::string rule = crossing;
  // The extra 2 covers the blanks beside each cell: widths 3 and 5 with "+" give
  // "+-----+-------+".
  for (size_t w : widths) rule += std::string(w + 2, '-') + crossing;
  rule += "\n";
  std::string out = rule;
  appendBordered(out, header_, widths, style.column);
  out += rule;
  for (const auto& row : rows_) appendBordered(out, row, widths, style.column);
  out += rule;
  return out;
}

}  // namespace vorlane::table
