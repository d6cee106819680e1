/*
 * Builds each heading, paragraph and table twice: plain text goes to standard output at once, and
 * Markdown collects in the report until the caller asks for it. cellOf reads that Markdown back,
 * so the row layout written by table and the splitting in cellOf must stay in step.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>

void Report::heading(const std::string& title) {
  std::cout << "\n" << title << "\n" << std::string(title.size(), '=') << "\n";
  markdown_ += "\n## " + title + "\n\n";
}

void Report::paragraph(const std::string& text) {
  std::cout << text << "\n";
  markdown_ += text + "\n\n";
}

// Each row needs exactly as many cells as the header: a shorter one would be read past its end, a
// longer one would run past the widths. Widths count bytes, so only ASCII text lines up.
void Report::table(const std::vector<std::string>& header,
                   const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) {
    widths[c] = header[c].size();
    for (const auto& row : rows) widths[c] = std::max(widths[c], row[c].size());
  }
  auto line = [&](const std::vector<std::string>& cells, bool markdown) {
    std::string text = markdown ? "|" : "";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // The first column is a name; the others are figures, set to the right.
      const std::string pad(widths[c] - cells[c].size(), ' ');
      text += (markdown ? " " : c == 0 ? "" : "  ") + (c == 0 ? cells[c] + pad : pad + cells[c]);
      text += markdown ? " |" : "";
    }
    return text;
  };
  std::cout << line(header, false) << "\n";
  for (const auto& row : rows) std::cout << line(row, false) << "\n";
  std::cout << "\n";

  markdown_ += line(header, true) + "\n|";
  // The colon takes one place of the width and marks the side to align to: at width 4 the name
  // column gets \":---\" and a figure column \"---:\". Widths must be at least 1.
  for (std::size_t c = 0; c < header.size(); ++c)
    markdown_ += (c == 0 ? " :" : " ") + std::string(widths[c] - 1, '-') + (c == 0 ? " |" : ": |");
  markdown_ += "\n";
  for (const auto& row : rows) markdown_ += line(row, true) + "\n";
  markdown_ += "\n";
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string ratio(double value) { return fixed(value, 2) + "x"; }

// The first row with that name wins, whichever table it is in. \"| save | 4.000 |\" splits into an
// empty cell, \"save\" and \"4.000\", so column 1 is the third cell. Padding is trimmed before the
// name is compared.
std::string cellOf(const std::string& markdown, const std::string& row, std::size_t column) {
  std::istringstream lines(markdown);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream parts(line);
    for (std::string cell; std::getline(parts, cell, '|');) {
      const std::size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos
                          ? ""
                          : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    // A Markdown row starts with "|": its first cell is the empty text before it.
    if (cells.size() > column + 1 && cells[0].empty() && cells[1] == row) return cells[column + 1];
  }
  return {};
}
