#pragma once
#include <array>
#include <cstdint>

// One page's 2000 cells, character byte then attribute byte, in screen order.
using ScreenBuffer = std::array<std::uint8_t, 4000>;
