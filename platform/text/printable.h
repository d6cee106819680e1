#pragma once
#include <string>
#include <string_view>

// A name as it may be shown on the operator's terminal: control bytes (C0, DEL, C1) and bytes
// that are not UTF-8 appear as \xHH, so a name can never act as a control sequence.
std::string printableName(std::string_view name);
