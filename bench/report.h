#pragma once
// Tables of figures, printed for the reader of `make bench` and kept as Markdown for
// bench/RESULTS.md.
#include <string>
#include <vector>

class Report {
 public:
  void heading(const std::string& title);
  void paragraph(const std::string& text);
  void table(const std::vector<std::string>& header,
             const std::vector<std::vector<std::string>>& rows);

  const std::string& markdown() const { return markdown_; }

 private:
  std::string markdown_;
};

// The figure in column `column` (0 the name) of the row named `row` in a report's Markdown, as
// an earlier run wrote it; empty where there is none.
std::string cellOf(const std::string& markdown, const std::string& row, std::size_t column);

std::string fixed(double value, int decimals);
std::string ratio(double value);  // "1.23x"
