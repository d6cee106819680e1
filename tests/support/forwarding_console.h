#pragma once
// A console between the machine and another console: it passes everything on, and a test
// overrides what it watches or changes.
#include "platform/pc/console.h"

class ForwardingConsole : public Console {
 public:
  explicit ForwardingConsole(Console& inner) : inner_(inner) {}
  void present(const VideoFrame& frame) override { inner_.present(frame); }
  KeyCode readKey() override { return inner_.readKey(); }
  void cue(std::span<const Tone> tones) override { inner_.cue(tones); }
  void bell() override { inner_.bell(); }

 private:
  Console& inner_;
};
