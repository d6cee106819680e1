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

std::string fixed(double value, int decimals);
std::string ratio(double value);  // "1.23x"
