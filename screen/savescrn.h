#pragma once
#include "screen/screenbuffer.h"

class Machine;

// Copies the 2000 cells of a page into the buffer.
void SAVESCRN(Machine& machine, ScreenBuffer& buffer, int page, int noWait);
