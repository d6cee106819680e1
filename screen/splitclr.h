#pragma once

// Splits an attribute into the foreground (0-31, 16 and up blinking) and background (0-7).
void SPLITCLR(int attribute, int& foreground, int& background);
