#pragma once
#include <string>

class Machine;

// The message on row 25, light grey on black, over a cleared line.
void BOTMSG(Machine& machine, const std::string& message);
