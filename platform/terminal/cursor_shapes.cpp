#include "platform/terminal/cursor_shapes.h"

#include <utility>

namespace {

// Terminals whose entries have no Ss but that obey DECSCUSR, where 0 asks for the default shape.
constexpr std::string_view kDecscusrFamilies[] = {"rxvt-unicode", "xterm-kitty", "mlterm"};
constexpr char kBlock[] = "\x1B[1 q", kUnderline[] = "\x1B[3 q", kDefault[] = "\x1B[0 q";

// TERM names the family itself or one of its variants ("rxvt-unicode-256color").
bool ofFamily(std::string_view term, std::string_view family) {
  return term.starts_with(family) && (term.size() == family.size() || term[family.size()] == '-');
}

}  // namespace

CursorShapes cursorShapes(std::string_view term, bool vte, std::string blockFromSs,
                          std::string underlineFromSs, std::string se) {
  // VTE calls itself xterm, whose Se is a steady block; VTE's own default is the shape its
  // profile sets.
  if (!blockFromSs.empty())
    return {std::move(blockFromSs), std::move(underlineFromSs), vte ? kDefault : std::move(se)};
  for (std::string_view family : kDecscusrFamilies)
    if (ofFamily(term, family)) return {kBlock, kUnderline, kDefault};
  return {};
}
