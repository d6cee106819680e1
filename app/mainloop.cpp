#include "app/mainloop.h"

#include <span>
#include <string>

#include "app/edittaxtable.h"
#include "app/entryform.h"
#include "app/paytable.h"
#include "app/tablelist.h"
#include "app/taxfile.h"
#include "platform/pc/machine.h"
#include "platform/pc/run_end.h"
#include "screen/botmsg.h"
#include "screen/makewind.h"
#include "screen/poplist.h"
#include "screen/printat.h"
#include "screen/restscrn.h"
#include "screen/savescrn.h"

namespace {

void chooseTable(Paytable& app, int itemCount) {
  std::string title = "  Tax Table List  ";
  int visibleRows = 10;
  int fg = app.ListColour().foreground, bg = app.ListColour().background;
  int titleFg = fg, titleBg = bg;
  std::string position = "03:58";
  int shadow = 0;
  std::string caption;
  int style = app.WindowStyle;
  POPLIST(app.machine, title, visibleRows, itemCount,
          std::span<const std::string>(app.TableList.data(), itemCount + 1), fg, bg, titleFg,
          titleBg, position, shadow, app.TableNumber, caption, style, app.SoundFactor);
}

// Shows the list over the empty form; TableNumber is the chosen line, or 0.
void listScreen(Paytable& app) {
  int itemCount = prepareTableList(app);
  DrawEntryForm(app);
  SAVESCRN(app.machine, app.screenBuffer, 0, -1);
  BOTMSG(app.machine, app.ListReread ? "File replaced elsewhere: list read again   " +
                                           KeyHintPrefix + "Move  Enter-Select  ESC-Exit"
                                     : KeyHintPrefix + "Move   Enter-Select   ESC-Exit");
  app.ListReread = false;
  chooseTable(app, itemCount);
  RESTSCRN(app.machine, app.screenBuffer, 0, -1);
}

// A window of the exit question's kind: interior rows 18 to 20 from column 5 to right.
void drawPrompt(Paytable& app, int right) {
  int top = 18, left = 5, bottom = 20;
  int style = app.WindowStyle;
  int fg = app.PromptColour().foreground, bg = app.PromptColour().background;
  int explode = 0, shadow = -1;
  MAKEWIND(app.machine, top, left, bottom, right, style, fg, bg, explode, shadow, "");
}

void drawExitQuestion(Paytable& app) {
  drawPrompt(app, 27);
  PRINTAT(app.machine, "Exit Tables? Y/N", 19, 8, app.PromptColour().attribute, 0, -1);
  PRINTAT(app.machine, "N", 19, 25, 142, 0, -1);
}

// Another program saved the table while it was being edited: say so; any key goes on to the
// list, which shows the table as the file now holds it.
void tellNotSaved(Paytable& app) {
  app.sound(AlertTone);
  BOTMSG(app.machine, "");
  drawPrompt(app, 36);
  PRINTAT(app.machine, "Not saved: changed elsewhere", 19, 7, app.PromptColour().attribute, 0, -1);
  app.machine.inkey();
}

// Ends the program on Y; any other key puts the screen back for the list.
void confirmExit(Paytable& app) {
  SAVESCRN(app.machine, app.screenBuffer, 0, -1);
  app.sound(AlertTone);
  BOTMSG(app.machine, "");
  drawExitQuestion(app);
  std::string answer = app.machine.inkey();
  if (answer == "Y" || answer == "y") {
    app.machine.setColour(7, 0);
    app.machine.clearScreen();
    throw ProgramEnd{0};
  }
  RESTSCRN(app.machine, app.screenBuffer, 0, -1);
}

void showEditHints(Paytable& app) {
  BOTMSG(app.machine, KeyHintPrefix + "Move   F10-Process   ESC-Exit");
}

// F10: the table written, or found changed elsewhere; false when the operator gave the wait for
// the file up, and the table stays as typed.
bool saveChosenTable(Paytable& app) {
  try {
    if (saveTable(app) == SaveResult::ChangedElsewhere) tellNotSaved(app);
    return true;
  } catch (const LockAbandoned&) {
    return false;
  }
}

// The loaded table on the form until it is saved or left with ESC.
void editChosenTable(Paytable& app) {
  ShowTaxTable(app);
  showEditHints(app);
  int field = 1;
  for (;;) {
    if (EditTaxTable(app, field) == EditOutcome::Escape) return confirmExit(app);
    if (saveChosenTable(app)) return;
    showEditHints(app);
  }
}

}  // namespace

// A read that finds the file replaced at its name (the list's, a table's opening) brings the
// list back from the file now there; a save into it stops the program.
void RunMainLoop(Paytable& app) {
  for (;;) {
    try {
      listScreen(app);
      if (app.TableNumber == 0)
        confirmExit(app);
      else if (loadTable(app))
        editChosenTable(app);
      // else the table was cut from the file since the list was shown: the list is built again
    } catch (const FileReplaced&) {
      reopenTaxFile(app);
    }
  }
}
