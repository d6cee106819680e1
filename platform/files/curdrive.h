#pragma once
#include <string>

// Replaces the first character of text with the letter of the current drive. This platform has
// one drive, C, whose "C:" names the current directory.
void CURDRIVE(std::string& text);
