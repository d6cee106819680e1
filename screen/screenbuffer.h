#pragma once
#include <array>
#include <cstdint>

class Machine;

// One page's 2000 cells, character byte then attribute byte, in screen order.
using ScreenBuffer = std::array<std::uint8_t, 4000>;

void SAVESCRN(Machine& machine, ScreenBuffer& buffer, int page, int noWait);
void RESTSCRN(Machine& machine, const ScreenBuffer& buffer, int page, int noWait);
