#pragma once

struct Paytable;

// The main loop: the list of tables over the empty form, the editing of the chosen table, the
// save and the exit question. Returns only by ProgramEnd, when the operator leaves.
void RunMainLoop(Paytable& app);
