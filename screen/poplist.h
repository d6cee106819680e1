#pragma once
#include <span>
#include <string>

class Machine;

// A framed list of items (1 to itemCount; items[0] unused) with a heading and a moving bar.
// Returns when Enter (choice = the item) or ESC (choice = 0) is pressed. Writes back title
// (centred in the list width), visibleRows (at most itemCount), shadow and choice.
void POPLIST(Machine& machine, std::string& title, int& visibleRows, int& itemCount,
             std::span<const std::string> items, int& normalFg, int& normalBg, int& titleFg,
             int& titleBg, std::string& position, int& shadow, int& choice, std::string& caption,
             int& style, int& SoundFactor);
