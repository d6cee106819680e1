#include "tests/support/scripted_console.h"

#include <algorithm>

void ScriptedConsole::addText(std::string_view text) {
  for (char ch : text) keys_.push_back(static_cast<unsigned char>(ch));
}

KeyCode ScriptedConsole::readKey() {
  if (keys_.empty()) throw ScriptExhausted();
  KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

void ScriptedConsole::cue(std::span<const Tone> tones) {
  events_.push_back({Event::kCue, std::vector<Tone>(tones.begin(), tones.end())});
}

int ScriptedConsole::bells() const {
  return static_cast<int>(std::count_if(events_.begin(), events_.end(),
                                        [](const Event& e) { return e.kind == Event::kBell; }));
}

int ScriptedConsole::cues() const { return static_cast<int>(events_.size()) - bells(); }

void ScriptedConsole::present(const VideoFrame& frame) {
  ++presents_;
  cursors_.push_back({frame.cursorRow, frame.cursorColumn, frame.cursorStart, frame.cursorEnd});
}
