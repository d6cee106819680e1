/*
 * Gives consoles without timed input a default: wait out the timeout, report no key.
 */
#include "platform/pc/console.h"

#include <chrono>
#include <thread>

std::optional<KeyCode> Console::readKeyWithin(int timeoutMs) {
  std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
  return std::nullopt;
}
