#pragma once
// The screen's wait while another program holds QUORBEL.TAX.
#include "store/taxstore.h"

struct Paytable;

// Keys are taken between the tries: after a second the bottom line says why nothing happens; ESC
// gives a save up (LockAbandoned), any other key gets the bell. The end signals and a hang-up end
// the program as they do in any other wait.
LockWait screenLockWait(Paytable& app);
