/*
 * Overwrites the first character in place; an empty text stays empty.
 */
#include "platform/files/curdrive.h"

void CURDRIVE(std::string& text) {
  if (!text.empty()) text[0] = 'C';
}
