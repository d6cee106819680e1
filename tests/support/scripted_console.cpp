/*
 * Plays a scripted keyboard to the program under test and records cues and cursor shapes for later
 * checks. Keys leave a queue one by one, while running totals of keys added and keys read time the
 * actions: an action is stored with the total added so far and runs once the total read reaches
 * it, before the next key is handed out. Idle marks count as keys in both totals.
 */
#include "tests/support/scripted_console.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

void ScriptedConsole::addText(std::string_view text) {
  for (char ch : text) keys_.push_back(static_cast<unsigned char>(ch));
  keysAdded_ += text.size();
}

void ScriptedConsole::addAction(std::function<void()> action) {
  actions_.emplace_back(keysAdded_, std::move(action));
}

void ScriptedConsole::runDueActions() {
  // Testing the front alone is enough because the stored totals never fall. The action leaves the
  // queue before it runs, so it may itself add keys or actions.
  while (!actions_.empty() && actions_.front().first == keysRead_) {
    std::function<void()> action = std::move(actions_.front().second);
    actions_.pop_front();
    action();
  }
}

KeyCode ScriptedConsole::readKey() {
  runDueActions();
  if (keys_.empty()) throw ScriptExhausted();
  KeyCode key = keys_.front();
  keys_.pop_front();
  ++keysRead_;
  if (key == kIdle) throw std::logic_error("a wait with no key where the program waits for one");
  return key;
}

std::optional<KeyCode> ScriptedConsole::readKeyWithin(int timeoutMs) {
  runDueActions();
  if (!keys_.empty() && keys_.front() == kIdle) {
    keys_.pop_front();
    ++keysRead_;
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return std::nullopt;
  }
  return readKey();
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
