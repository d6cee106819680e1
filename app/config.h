#pragma once
// The package's configuration record: the window style and six colours, read once.
#include "app/paytable.h"

// Used when the package has no configuration file: readable on colour and monochrome screens.
constexpr int kDefaultWindowStyle = 2;
constexpr std::array<int, 6> kDefaultColours{0x1F, 0x1E, 0x70, 0x07, 0x4F, 0x07};

// Opens DataPath + "QUORBEL.CFG" read-only as ConfigFile and takes WindowStyle and the six
// colours from record 1 (bytes it lacks read as zero). A missing file gives the defaults.
void loadConfiguration(Paytable& app);
