/*
 * Puts the state's settings into requests to the platform: a cue is multiplied by SoundFactor, and
 * a file name gets the data directory in front in both spellings, directly, with no separator
 * added.
 */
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

void Paytable::sound(Tone cue) {
  machine.sound({{cue.frequency * SoundFactor, cue.ticks * SoundFactor}});
}

std::string Paytable::hostPathOf(std::string_view fileName, DirectoryCache* listings) const {
  std::string name = DataPath + std::string(fileName);
  return hostPath(name, DriveRoot, DataPathAsTyped + std::string(fileName), listings);
}
