#pragma once
// The sequences that set the cursor's shape on a terminal, and the one that gives its own shape
// back. Pure: the console hands over what terminfo says and TERM.
#include <string>
#include <string_view>

struct CursorShapes {
  std::string block, underline;  // both empty: curs_set is all the terminal offers
  std::string reset;             // empty: nothing to give back, or nothing known that does
};

// blockFromSs and underlineFromSs are the entry's Ss with the shapes filled in, se its Se; all
// empty where the entry has none. vte: the terminal says it is VTE-based (VTE_VERSION).
CursorShapes cursorShapes(std::string_view term, bool vte, std::string blockFromSs,
                          std::string underlineFromSs, std::string se);
