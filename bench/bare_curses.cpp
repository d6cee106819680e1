// The yardstick for paytable's start-up: the least an ncursesw program does to show one full
// 80 x 25 screen of coloured text and wait for a key.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  start_color();
  for (short pair = 1; pair < 64 && pair < COLOR_PAIRS; ++pair)
    init_pair(pair, static_cast<short>(pair % 8), static_cast<short>(pair / 8 % 8));
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      attrset(COLOR_PAIR((row * 80 + column) / 10 % 63 + 1));
      mvaddch(row, column, static_cast<chtype>('A' + (row + column) % 26));
    }
  }
  refresh();
  getch();
  endwin();
  return 0;
}
