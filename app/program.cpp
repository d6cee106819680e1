/*
 * Runs start-up and then the main loop, and turns the exceptions that end either into an exit
 * status: ProgramEnd brings its own, a system error or closed input gives 1 and a message.
 */
#include "app/program.h"

#include "app/mainloop.h"
#include "app/paytable.h"
#include "app/startup.h"
#include "platform/files/system_error.h"
#include "platform/pc/run_end.h"

int RunProgram(Paytable& app, std::string_view commandLine, std::string& stopMessage) {
  try {
    StartUp(app, commandLine);
    RunMainLoop(app);
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const SystemError& error) {
    stopMessage = std::string("paytable: ") + error.what();
    return 1;
  } catch (const InputClosed& closed) {
    stopMessage = std::string("paytable: ") + closed.what();
    return 1;
  }
  return 0;
}
