#pragma once
#include "screen/screenbuffer.h"

class Machine;

// Copies the buffer's 2000 cells onto a page.
void RESTSCRN(Machine& machine, const ScreenBuffer& buffer, int page, int noWait);
