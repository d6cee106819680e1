#pragma once
#include <string>

class Machine;

// Draws a framed window around the interior rows topRow..bottomRow and columns
// leftCol..rightCol. Clears explode, and shadow once a shadow was drawn or the window exploded.
void MAKEWIND(Machine& machine, int& topRow, int& leftCol, int& bottomRow, int& rightCol,
              int& style, int& foreground, int& background, int& explode, int& shadow,
              const std::string& caption);
