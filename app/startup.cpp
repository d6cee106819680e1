#include "app/startup.h"

#include "app/config.h"
#include "app/paytable.h"
#include "app/tablelist.h"
#include "app/taxfile.h"
#include "platform/files/curdrive.h"
#include "platform/files/fexists.h"
#include "platform/files/hostpath.h"
#include "platform/pc/machine.h"
#include "platform/pc/run_end.h"
#include "screen/botmsg.h"
#include "screen/editline.h"
#include "screen/makewind.h"
#include "screen/printat.h"
#include "store/taxrecord.h"

namespace {

constexpr int kPathFieldLength = 20;
constexpr int kPromptAttribute = 112;  // black on light grey
constexpr int kFieldAttribute = 7;     // shown reversed by the editor

std::string currentDrive() {
  std::string text = "x:";
  CURDRIVE(text);
  return text;
}

std::string taxFileName(const Paytable& app) { return app.DataPath + std::string(kTaxFileName); }

// Each try looks afresh: the operator may have put the file in place meanwhile.
bool taxFileExists(Paytable& app) {
  int result = 0;
  app.StartUpListings.clear();
  FEXISTS(taxFileName(app), result, app.DriveRoot, app.DataPathAsTyped + std::string(kTaxFileName),
          &app.StartUpListings);
  return result != 0;
}

void useCurrentDrive(Paytable& app) { app.DataPath = app.DataPathAsTyped = currentDrive(); }

// The command line's directory before it is turned into capitals.
std::string commandLinePath(std::string_view commandLine) {
  commandLine = commandLine.substr(0, commandLine.find('\r'));
  std::size_t start = commandLine.find_first_not_of(' ');
  return std::string(start == std::string_view::npos ? "" : commandLine.substr(start));
}

// A typed directory loses its trailing blanks and gets ":" after its first character unless
// that is already its second.
void settleTypedPath(std::string& path) {
  path.erase(path.find_last_not_of(' ') + 1);
  if (!path.empty() && (path.size() < 2 || path[1] != ':')) path.insert(1, ":");
}

// The "not found" window over whatever is on the screen; returns the exit code of the field.
int askForDataPath(Paytable& app) {
  Machine& m = app.machine;
  app.sound(AlertTone);
  BOTMSG(m, "ESC-Exit");
  int top = 18, left = 5, bottom = 20, right = 46;
  int style = 1, foreground = 0, background = 7, explode = 0, shadow = -1;
  MAKEWIND(m, top, left, bottom, right, style, foreground, background, explode, shadow,
           taxFileName(app) + " not found");
  PRINTAT(m, "Input data path:", 19, 7, kPromptAttribute, 0, -1);
  app.DataPath = std::string(kPathFieldLength, ' ');
  int exitCode = EDITLINE(m, TextChars, app.DataPath, 19, 24, kFieldAttribute, 0, kExitKeyCount);
  settleTypedPath(app.DataPath);
  app.DataPathAsTyped = app.DataPath;
  return exitCode;
}

void locateTaxFile(Paytable& app) {
  while (!taxFileExists(app)) {
    if (askForDataPath(app) == 0) {
      app.machine.clearScreen();
      throw ProgramEnd{0};
    }
  }
}

}  // namespace

std::string commandLineText(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

std::string dataPathFromCommandLine(std::string_view commandLine) {
  std::string path = commandLinePath(commandLine);
  for (char& ch : path)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return path;
}

void StartUp(Paytable& app, std::string_view commandLine) {
  app.SoundFactor = 1;
  app.machine.clearScreen();
  app.machine.hideCursor();
  app.DataPath = dataPathFromCommandLine(commandLine);
  app.DataPathAsTyped = commandLinePath(commandLine);
  if (app.DataPath.empty()) useCurrentDrive(app);
  locateTaxFile(app);
  if (app.DataPath.empty()) useCurrentDrive(app);
  openTaxFile(app, &app.StartUpListings);
  buildTableList(app);
  // A wait for another program said on the bottom line is over: the list's screen keeps no
  // trace of it.
  if (app.WaitShown) BOTMSG(app.machine, "");
  app.WaitShown = false;
  loadConfiguration(app);
  app.StartUpListings.clear();
}
