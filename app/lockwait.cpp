/*
 * Supplies the callback run between tries for the tax file's lock: true asks for another try,
 * false gives up.
 */
#include "app/lockwait.h"

#include "app/paytable.h"
#include "platform/pc/keycode.h"
#include "platform/pc/machine.h"
#include "screen/botmsg.h"

LockWait screenLockWait(Paytable& app) {
  return [&app](std::chrono::milliseconds waited) {
    if (waited < kLockRetry) app.WaitShown = false;  // a new wait
    if (waited >= std::chrono::seconds(1) && !app.WaitShown) {
      BOTMSG(app.machine, "Waiting: another program holds " + std::string(kTaxFileName));
      app.WaitShown = true;
    }
    // Waiting for a key also paces the tries: with none pressed, the next comes after kLockRetry.
    const std::optional<KeyCode> key = app.machine.keyWithin(static_cast<int>(kLockRetry.count()));
    if (!key) return true;
    if (*key == key::kEsc && app.SaveWaiting) return false;
    app.machine.console().bell();
    return true;
  };
}
