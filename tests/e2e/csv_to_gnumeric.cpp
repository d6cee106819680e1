// A CSV as a Gnumeric workbook whose every cell is text: what an operator gets who marks every
// column as text before Gnumeric reads the CSV, with nothing left to its guessing of types.
//
//   csv_to_gnumeric < FILE.csv > FILE.gnumeric
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::string>;

// RFC 4180: quoted fields may hold commas, doubled quotes and line ends; CRLF or LF ends a row.
std::vector<Row> readCsv(const std::string& text) {
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string xmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

int main() {
  const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
  const std::vector<Row> rows = readCsv(text);
  std::cout << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">\n"
               "<gnm:SheetNameIndex><gnm:SheetName>Sheet1</gnm:SheetName></gnm:SheetNameIndex>\n"
               "<gnm:Sheets><gnm:Sheet><gnm:Name>Sheet1</gnm:Name><gnm:Cells>\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // ValueType 60: a string, kept as it stands.
      std::cout << "<gnm:Cell Row=\"" << r << "\" Col=\"" << c << "\" ValueType=\"60\">"
                << xmlText(rows[r][c]) << "</gnm:Cell>\n";
    }
  }
  std::cout << "</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n";
  return std::cout ? 0 : 1;
}
