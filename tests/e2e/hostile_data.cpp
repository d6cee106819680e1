// Data that a terminal would take for commands, for the terminal tests of what reaches the
// screen.
//
//   hostile_data tables DIR   writes DIR/QUORBEL.TAX, whose descriptions hold every byte from
//                             0 to 255 and then escape, control and C1 sequences, and
//                             DIR/QUORBEL.CFG; prints each table's list line as it must show
//   hostile_data glyphs       prints the glyphs of the bytes on standard input
//   hostile_data saved DIR N TEXT
//                             prints the description table N must have in DIR's tax file after
//                             TEXT was typed over its start and it was saved (as hex)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/tablelist.h"
#include "platform/text/cp437.h"
#include "store/taxrecord.h"
#include "tests/support/builders.h"

namespace {

// What a terminal acts on: title and clipboard commands, screen controls, reports that would
// come back as typed keys, 8-bit and UTF-8 encoded C1 controls, device controls, a full reset.
const std::vector<std::string> kSequences = {
    std::string("\x1B]0;PWNED\x07"),
    std::string("\x1B]2;X\x1B\\"),
    std::string("\x1B]52;c;QUJD\x07"),
    std::string("\x1B[2J\x1B[H\x1B[31m"),
    std::string("\x1B[?1049l\x1B[5n"),
    std::string("\x9B"
                "2J\x9D"
                "0;C1\x9C"),
    std::string("\xC2\x9B"
                "2J\xC2\x9D"
                "0;U\x07"),
    std::string("\x1BP1$q\x1B\\\x1B_A\x1B\\"),
    std::string("\x1B"
                "c\x1B#8\x07\x08\x0D\x0A\x0E"),
    std::string("\x1B[6n\x1BZ\x05\x1B[21t"),
};

std::vector<std::string> descriptions() {
  std::vector<std::string> out;
  for (int first = 0; first < 256; first += 15) {
    std::string d;
    for (int b = first; b < first + 15 && b < 256; ++b) d += static_cast<char>(b);
    out.push_back(d);
  }
  out.insert(out.end(), kSequences.begin(), kSequences.end());
  for (std::string& d : out) d.resize(15, ' ');
  return out;
}

int tables(const std::string& dir) {
  std::string tax;
  const std::vector<std::string> all = descriptions();
  for (std::size_t i = 0; i < all.size(); ++i) {
    tax += recordFile(sampleTable(all[i], 100.0 * static_cast<double>(i + 1)));
    std::cout << cp437::toUtf8(makeListLine(static_cast<int>(i) + 1, all[i])) << '\n';
  }
  std::ofstream(dir + "/QUORBEL.TAX", std::ios::binary) << tax;
  std::ofstream(dir + "/QUORBEL.CFG", std::ios::binary)
      << configFile({2, {0x1F, 0x1E, 0x70, 0x30, 0x4F, 0x07}});
  return 0;
}

int saved(int n, const std::string& typed) {
  std::string d = descriptions().at(n - 1);
  d.replace(0, typed.size(), typed);
  for (char& ch : d)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  for (unsigned char ch : d) std::printf("%02x", ch);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "tables" && argc == 3) return tables(argv[2]);
  if (mode == "saved" && argc == 5) return saved(std::stoi(argv[3]), argv[4]);
  if (mode == "glyphs" && argc == 2) {
    std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::cout << cp437::toUtf8(bytes);
    return 0;
  }
  std::fprintf(stderr, "usage: hostile_data tables DIR | glyphs | saved DIR N TEXT\n");
  return 2;
}
