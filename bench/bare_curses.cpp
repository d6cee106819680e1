// The yardstick for paytable's start-up: the least an ncursesw program does to show one full
// 80 x 25 screen of coloured text and wait for a key, as a C++ program built and linked as
// paytable is, so that it loads the C++ runtime too (its rows are allocated by it).
#include <curses.h>

#include <clocale>
#include <vector>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  start_color();
  for (short pair = 1; pair < 64 && pair < COLOR_PAIRS; ++pair)
    init_pair(pair, static_cast<short>(pair % 8), static_cast<short>(pair / 8 % 8));
  std::vector<chtype> row(80);
  for (int r = 0; r < 25; ++r) {
    for (int column = 0; column < 80; ++column)
      row[column] = static_cast<chtype>('A' + (r + column) % 26) |
                    COLOR_PAIR((r * 80 + column) / 10 % 63 + 1);
    mvaddchnstr(r, 0, row.data(), 80);
  }
  refresh();
  getch();
  endwin();
  return 0;
}
