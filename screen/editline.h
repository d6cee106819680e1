#pragma once
#include <array>
#include <string>
#include <string_view>

#include "platform/pc/keycode.h"

class Machine;

// The keys that can end an edit; an entry's index is its exit code.
extern const std::array<KeyCode, 51> ExitKeyTable;

// Edits buffer in place as a field of its own length at (row, column), until one of the exit
// keys 0 to exitKeyCount (0 or less: all 50) is pressed; returns that key's index.
int EDITLINE(Machine& machine, std::string_view allowed, std::string& buffer, int row, int column,
             int attribute, int page, int exitKeyCount);
// As above; edited tells whether a key typed or deleted anything during the edit (a character,
// Del, Backspace, Ctrl-Home, Ctrl-End, Ctrl-Backspace), whatever text the buffer ends with.
int EDITLINE(Machine& machine, std::string_view allowed, std::string& buffer, int row, int column,
             int attribute, int page, int exitKeyCount, bool& edited);
