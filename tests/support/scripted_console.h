#pragma once
// The console of the tests: keys from a list, every bell and tone cue recorded in order.
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/pc/console.h"

// The scripted keyboard ran out of keys: the test drove the program further than it meant to.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("scripted keyboard ran out of keys") {}
};

class ScriptedConsole final : public Console {
 public:
  // Where the cursor stood, and its shape, each time the program was about to wait for a key.
  struct CursorState {
    int row, column, start, end;
  };
  struct Event {
    enum Kind { kBell, kCue } kind;
    std::vector<Tone> tones;  // for a cue
  };

  ScriptedConsole() = default;
  explicit ScriptedConsole(std::initializer_list<KeyCode> keys) : keys_(keys) {}

  void addKeys(std::initializer_list<KeyCode> keys) { keys_.insert(keys_.end(), keys); }
  void addKeys(const std::vector<KeyCode>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  // Each byte of the text as one key.
  void addText(std::string_view text);

  KeyCode readKey() override;
  void present(const VideoFrame& frame) override;
  void cue(std::span<const Tone> tones) override;
  void bell() override { events_.push_back({Event::kBell, {}}); }

  std::size_t keysLeft() const { return keys_.size(); }
  const std::vector<Event>& events() const { return events_; }
  int bells() const;
  int cues() const;
  int presents() const { return presents_; }
  const std::vector<CursorState>& cursors() const { return cursors_; }
  void clearEvents() { events_.clear(); }

 private:
  std::deque<KeyCode> keys_;
  std::vector<Event> events_;
  std::vector<CursorState> cursors_;
  int presents_ = 0;
};
