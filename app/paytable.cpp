#include "app/paytable.h"

#include "platform/files/hostpath.h"
#include "platform/pc/machine.h"

const std::string KeyHintPrefix{'\x1B', '\x12', '\x1A', ' '};
const std::string AmountChars = "0123456789.";
const std::string TextChars =
    "0123456789"
    "."
    " ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "!@#$%^&*()_-+=[]\\{}|';:,<>/?`~";

double& TaxTableRecord::amount(int k) {
  switch (k) {
    case 0:
      return HeaderAmount1;
    case 1:
      return HeaderAmount2;
    case 2:
      return HeaderAmount3;
    case 3:
      return HeaderAmount4;
    default:
      break;
  }
  TaxBracket& bracket = Brackets[(k - 4) / 3];
  switch ((k - 4) % 3) {
    case 0:
      return bracket.LowerBound;
    case 1:
      return bracket.BaseTax;
    default:
      return bracket.Percent;
  }
}

void Paytable::sound(Tone cue) {
  machine.sound({{cue.frequency * SoundFactor, cue.ticks * SoundFactor}});
}

std::string Paytable::hostPathOf(std::string_view fileName, DirectoryCache* listings) const {
  std::string name = DataPath + std::string(fileName);
  return hostPath(name, DriveRoot, DataPathAsTyped + std::string(fileName), listings);
}
