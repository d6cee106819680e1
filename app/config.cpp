#include "app/config.h"

#include <cstdint>

#include "screen/splitclr.h"

namespace {

constexpr int kWindowStyleOffset = 169;
constexpr int kFirstColourOffset = 173;

int word(const std::array<std::uint8_t, kConfigBytes>& record, int offset) {
  return static_cast<std::int16_t>(record[offset] | record[offset + 1] << 8);
}

void setColour(ColourRole& colour, int attribute) {
  colour.attribute = attribute;
  SPLITCLR(attribute, colour.foreground, colour.background);
}

}  // namespace

void loadConfiguration(Paytable& app) {
  std::string name = app.DataPath + "QUORBEL.CFG";
  if (!app.ConfigFile.openIfExists(app.hostPathOf("QUORBEL.CFG"), name, kConfigBytes)) {
    app.WindowStyle = kDefaultWindowStyle;
    for (int i = 0; i < 6; ++i) setColour(app.Colours[i], kDefaultColours[i]);
    return;
  }
  std::array<std::uint8_t, kConfigBytes> record{};
  app.ConfigFile.read(1, 0, record);
  app.WindowStyle = word(record, kWindowStyleOffset);
  for (int i = 0; i < 6; ++i) setColour(app.Colours[i], word(record, kFirstColourOffset + 2 * i));
}
