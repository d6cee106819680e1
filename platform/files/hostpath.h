#pragma once
#include <string>
#include <string_view>

// The host path of a name as the package writes it: an optional drive prefix (every letter
// names the one drive, whose root is driveRoot), "\" or "/" between components, and components
// found whatever their case (an exact match first, else the first match in byte order).
// A character of code 0 ends the name.
std::string hostPath(std::string_view name, std::string_view driveRoot);
// As above, for a name the program turned into capitals: typed is the operator's spelling of
// it. A component that exists as typed wins over one that matches the name exactly; a typed
// text that is not the name in other case is not used.
std::string hostPath(std::string_view name, std::string_view driveRoot, std::string_view typed);
