/*
 * Decodes an attribute byte, blink counting as 16: 0x9E gives foreground 30, background 1.
 */
#include "screen/splitclr.h"

void SPLITCLR(int attribute, int& foreground, int& background) {
  attribute &= 0xFF;
  foreground = (attribute & 15) + ((attribute & 0x80) ? 16 : 0);
  background = (attribute >> 4) & 7;
}
