// The configuration record: any bytes as the file. The style and the colours are the words at
// their offsets, each colour split as SPLITCLR splits it; no other byte has any effect; and the
// file is never changed.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "app/config.h"
#include "app/paytable.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMostBytes = 2 * kConfigBytes;

bool interpreted(std::size_t offset) {
  return offset == kWindowStyleOffset || offset == kWindowStyleOffset + 1 ||
         (offset >= kFirstColourOffset && offset < kConfigBytes);
}

int word(const std::string& bytes, std::size_t offset) {
  auto byte = [&](std::size_t i) {
    return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0;
  };
  return static_cast<std::int16_t>(byte(offset) | byte(offset + 1) << 8);
}

struct Loaded {
  int style;
  std::array<ColourRole, 6> colours;
};

Loaded load(const std::string& bytes) {
  const std::string path = fuzz::scratchDirectory() + "/QUORBEL.CFG";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  Paytable app(fuzz::machine(), fuzz::scratchDirectory());
  app.DataPath = "C:\\";
  loadConfiguration(app);
  std::ifstream in(path, std::ios::binary);
  FUZZ_CHECK(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
  return {app.WindowStyle, app.Colours};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), std::min(size, kMostBytes));
  const Loaded loaded = load(bytes);
  FUZZ_CHECK(loaded.style == word(bytes, kWindowStyleOffset));
  for (int i = 0; i < 6; ++i) {
    const ColourRole& colour = loaded.colours[i];
    const int attribute = word(bytes, kFirstColourOffset + 2 * i);
    FUZZ_CHECK(colour.attribute == attribute);
    FUZZ_CHECK(colour.foreground == ((attribute & 15) | (attribute & 0x80 ? 16 : 0)));
    FUZZ_CHECK(colour.background == ((attribute >> 4) & 7));
  }

  std::string other = bytes;
  for (std::size_t i = 0; i < other.size(); ++i)
    if (!interpreted(i)) other[i] = static_cast<char>(~other[i]);
  const Loaded again = load(other);
  FUZZ_CHECK(again.style == loaded.style);
  for (int i = 0; i < 6; ++i) {
    FUZZ_CHECK(again.colours[i].attribute == loaded.colours[i].attribute);
    FUZZ_CHECK(again.colours[i].foreground == loaded.colours[i].foreground);
    FUZZ_CHECK(again.colours[i].background == loaded.colours[i].background);
  }
  return 0;
}
