/*
 * Converts the configuration record between bytes and values, and sets the application's window
 * style and colours from it or from the defaults. Decoding and encoding use the same offsets and
 * byte order, so that one reads back what the other writes.
 */
#include "app/config.h"

#include "platform/files/hostpath.h"
#include "screen/splitclr.h"

namespace {

// The cast to 16 bits restores the sign: bytes FF FF join to 65535 and come out as -1, while 1F 00
// gives 31.
int word(const ConfigBytes& record, int offset) {
  return static_cast<std::int16_t>(record[offset] | record[offset + 1] << 8);
}

void putWord(ConfigBytes& record, int offset, int value) {
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Keeps the three forms of a colour in step: some screen calls take the attribute, others the
// foreground and background.
void setColour(ColourRole& colour, int attribute) {
  colour.attribute = attribute;
  SPLITCLR(attribute, colour.foreground, colour.background);
}

}  // namespace

ConfigValues decodeConfig(const ConfigBytes& bytes) {
  ConfigValues values;
  values.WindowStyle = word(bytes, kWindowStyleOffset);
  for (int i = 0; i < 6; ++i) values.colours[i] = word(bytes, kFirstColourOffset + 2 * i);
  return values;
}

ConfigBytes encodeConfig(const ConfigValues& values, std::uint8_t fill) {
  ConfigBytes bytes;
  bytes.fill(fill);
  putWord(bytes, kWindowStyleOffset, values.WindowStyle);
  for (int i = 0; i < 6; ++i) putWord(bytes, kFirstColourOffset + 2 * i, values.colours[i]);
  return bytes;
}

void loadConfiguration(Paytable& app) {
  // Named in messages by its path on this system, never by the capitals of DataPath.
  const std::string host = app.hostPathOf("QUORBEL.CFG", &app.StartUpListings);
  if (!app.ConfigFile.openIfExists(host, host, kConfigBytes)) {
    app.WindowStyle = kDefaultWindowStyle;
    for (int i = 0; i < 6; ++i) setColour(app.Colours[i], kDefaultColours[i]);
    return;
  }
  ConfigBytes record{};
  app.ConfigFile.read(1, 0, record);
  const ConfigValues values = decodeConfig(record);
  app.WindowStyle = values.WindowStyle;
  for (int i = 0; i < 6; ++i) setColour(app.Colours[i], values.colours[i]);
}
