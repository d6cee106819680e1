#pragma once
#include <string>

class Machine;

// Writes text centred on a row, the odd blank on the right.
void CENTER(Machine& machine, const int& row, const std::string& text, const int& attribute);
