/*
 * Writes the bottom line in two passes, a full row of blanks and then the text cut to that width,
 * so no older message shows through.
 */
#include "screen/botmsg.h"

#include <string>
#include <string_view>

#include "platform/pc/machine.h"
#include "screen/printat.h"

namespace {
constexpr int kBottomRow = 25;
constexpr int kLightGreyOnBlack = 0x07;
}  // namespace

void BOTMSG(Machine& machine, const std::string& message) {
  PRINTAT(machine, std::string(kScreenColumns, ' '), kBottomRow, 1, kLightGreyOnBlack, 0, -1);
  PRINTAT(machine, std::string_view(message).substr(0, kScreenColumns), kBottomRow, 1,
          kLightGreyOnBlack, 0, -1);
}
