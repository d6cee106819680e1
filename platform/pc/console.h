#pragma once
// The one seam between the emulated PC and whatever presents it: a real terminal or a script.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/pc/keycode.h"

struct Tone {
  int frequency = 0;  // Hz
  double ticks = 0;   // timer ticks, 18.2 a second
};

// What the console shows: page 0 of the text adapter and its cursor.
struct VideoFrame {
  const std::uint8_t* cells = nullptr;  // 2000 cells of (character, attribute)
  int cursorRow = 0;                    // 0-based
  int cursorColumn = 0;                 // 0-based, 80 allowed (just right of the screen)
  int cursorStart = 0;                  // scan lines of the cursor shape
  int cursorEnd = 0;
  bool monochrome = false;
};

class Console {
 public:
  virtual ~Console() = default;
  // Shows the frame; called before every wait for a key and for every step of an animation.
  virtual void present(const VideoFrame&) {}
  // Blocks until a key comes. Throws InputClosed when the terminal has gone.
  virtual KeyCode readKey() = 0;
  // As readKey, but gives up after timeoutMs with nothing: for a loop that has more to do than
  // wait for keys. This one only waits.
  virtual std::optional<KeyCode> readKeyWithin(int timeoutMs);
  // One tone cue: every tone in it sounds as one ring. Silent tones are filtered out before.
  virtual void cue(std::span<const Tone>) {}
  // The bell of teletype output (character 7).
  virtual void bell() {}
};
