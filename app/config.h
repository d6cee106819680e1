#pragma once
// The package's configuration record: the window style and six colours, read once.
#include <array>
#include <cstdint>

#include "app/paytable.h"

using ConfigBytes = std::array<std::uint8_t, kConfigBytes>;

// What this program takes from the record: signed 16-bit words, least significant byte first,
// the style at offset 169 and the six colours from offset 173. The other bytes are the package's.
constexpr int kWindowStyleOffset = 169;
constexpr int kFirstColourOffset = 173;
struct ConfigValues {
  int WindowStyle = 0;
  std::array<int, 6> colours{};
};
ConfigValues decodeConfig(const ConfigBytes& bytes);
// A record holding these values, every other byte `fill` (the package writes its own there).
ConfigBytes encodeConfig(const ConfigValues& values, std::uint8_t fill = 0);

// Used when the package has no configuration file: readable on colour and monochrome screens.
constexpr int kDefaultWindowStyle = 2;
constexpr std::array<int, 6> kDefaultColours{0x1F, 0x1E, 0x70, 0x07, 0x4F, 0x07};

// Opens DataPath + "QUORBEL.CFG" read-only as ConfigFile and takes WindowStyle and the six
// colours from record 1 (bytes it lacks read as zero). A missing file gives the defaults.
void loadConfiguration(Paytable& app);
