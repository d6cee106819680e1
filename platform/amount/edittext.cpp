/*
 * Drops NUMTEXT's sign column, then pads with blanks or cuts to width.
 */
#include "platform/amount/amount_text.h"

std::string EDITTEXT(double x, int width) {
  if (width <= 0) return {};
  std::string text = NUMTEXT(x).substr(1);
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}
