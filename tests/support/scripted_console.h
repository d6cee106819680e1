#pragma once
// The console of the tests: keys from a list, every bell and tone cue recorded in order.
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>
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
  explicit ScriptedConsole(std::initializer_list<KeyCode> keys) { addKeys(keys); }

  void addKeys(std::initializer_list<KeyCode> keys) { addKeys(std::vector<KeyCode>(keys)); }
  void addKeys(const std::vector<KeyCode>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    keysAdded_ += keys.size();
  }
  // Each byte of the text as one key.
  void addText(std::string_view text);
  // Runs action when the program asks for the next key added after it: what happens outside
  // the program while it waits (another program writing the file, say).
  void addAction(std::function<void()> action);

  KeyCode readKey() override;
  // The next key, or nothing for a kIdle in the script, after waiting timeoutMs as a terminal
  // that got no key would.
  std::optional<KeyCode> readKeyWithin(int timeoutMs) override;
  // In a script: a wait that gets no key.
  static constexpr KeyCode kIdle = -1000;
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
  void runDueActions();

  std::deque<KeyCode> keys_;
  std::size_t keysAdded_ = 0, keysRead_ = 0;
  std::deque<std::pair<std::size_t, std::function<void()>>> actions_;  // at keysRead_ == first
  std::vector<Event> events_;
  std::vector<CursorState> cursors_;
  int presents_ = 0;
};
