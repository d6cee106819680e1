#include "screen/center.h"

#include "platform/pc/machine.h"
#include "screen/printat.h"

void CENTER(Machine& machine, const int& row, const std::string& text, const int& attribute) {
  // Integer division truncates toward zero, so an odd spare blank falls on the right.
  int column = (kScreenColumns - static_cast<int>(text.size())) / 2 + 1;
  PRINTAT(machine, text, row, column, attribute, 0, -1);
}
