/*
 * Draws the tax table form and puts the values of CurrentRecord on it. DrawEntryForm has to come
 * first: it keeps a copy of the screen without values, and ShowTaxTable lays its texts over that
 * copy. ShowAmount rewrites a single field while all texts fit; ValuesOutOfField, shared by these
 * functions, records that some text does not, and sends the next ShowAmount to a full redraw.
 */
#include "app/entryform.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "app/paytable.h"
#include "platform/amount/amount_text.h"
#include "platform/pc/machine.h"
#include "screen/center.h"
#include "screen/makewind.h"
#include "screen/printat.h"

namespace {

constexpr int kLabelColumn = 5;
constexpr int kLabelWidth = 72;
// Written from column 9, its five parts start at columns 9, 24, 40, 54 and 68. The editor places
// its bracket fields at 9, 40 and 54, so the spacing here and those columns must change together.
const char* const kBracketPicture =
    "######.##      ######.##       ######.##     #####.##      ######.##";

// A label line of 72 characters with each word starting at its screen column.
std::string labelLine(std::initializer_list<std::pair<int, const char*>> words) {
  std::string line(kLabelWidth, ' ');
  for (auto [column, word] : words)
    line.replace(column - kLabelColumn, std::string(word).size(), word);
  return line;
}

void drawWindow(Paytable& app) {
  int top = 3, left = 4, bottom = 22, right = 77;
  int style = app.WindowStyle;
  int foreground = app.FormColour().foreground, background = app.FormColour().background;
  int explode = 0, shadow = -1;
  MAKEWIND(app.machine, top, left, bottom, right, style, foreground, background, explode, shadow,
           "");
}

// Takes no colour of its own; the text gets the one last set on the machine, so callers set it
// first.
void writeAt(Paytable& app, int row, int column, const std::string& text) {
  app.machine.setOutputPosition(row, column);
  app.machine.writeText(text);
}

// Values' texts reach row 22 at most; row 25 holds the key hints and is left alone.
constexpr std::size_t kFormBytes = 24 * kScreenColumns * 2;

void putBackEmptyForm(Paytable& app) {
  // Before the first DrawEntryForm there is no copy, and the screen is left as it is.
  if (app.EmptyForm) std::copy_n(app.EmptyForm->begin(), kFormBytes, app.machine.textMemory());
  app.ValuesOutOfField = false;
}

bool fits(const char* picture, PicNumber value) {
  // PICTEXT gives a text of another length when the value does not suit the picture, so comparing
  // lengths is enough.
  return PICTEXT(picture, {value}).size() == std::string_view(picture).size();
}

// Whether any value of the table shows in a text of another width than its field's.
bool outOfField(const Paytable& app) {
  const TaxTableRecord& r = app.CurrentRecord;
  if (!fits("##", app.TableNumber)) return true;
  for (int k = 0; k < kAmountCount; ++k) {
    // From amount 4 on, each bracket takes three: lower bound, tax, percent. Amount 6 gives (6 -
    // 4) % 3 = 2, the percent of bracket 1, which is narrow; 4 and 5 are wide.
    bool narrow = k < 4 || (k - 4) % 3 == 2;  // header amounts and percents
    if (!fits(narrow ? kNarrowPicture : kWidePicture, r.amount(k))) return true;
  }
  return false;
}

}  // namespace

void DrawEntryForm(Paytable& app) {
  putBackEmptyForm(app);
  drawWindow(app);
  const int formAttribute = app.FormColour().attribute;
  CENTER(app.machine, 3, "      QUORBEL  Taxtable Setup      ", formAttribute);
  CENTER(app.machine, 4, " Enter Taxtable Information below: ", formAttribute);

  const int label = app.LabelColour().attribute;
  Machine& m = app.machine;
  PRINTAT(m, labelLine({{5, "Taxtable No."}, {38, "Field 1:"}, {59, "Field 2:"}}), 6, 5, label, 0,
          -1);
  PRINTAT(m, std::string(kLabelWidth, ' '), 7, 5, label, 0, -1);
  PRINTAT(m, labelLine({{5, "Description:"}, {38, "Field 3:"}, {59, "Field 4:"}}), 8, 5, label, 0,
          -1);
  PRINTAT(m, std::string(74, '\xC4'), 9, 4, label, 0, -1);
  PRINTAT(m, labelLine({{7, "Annual wage"}, {27, "but"}, {43, "tax"}, {70, "of"}}), 10, 5, label, 0,
          -1);
  PRINTAT(
      m,
      labelLine(
          {{14, "over"}, {25, "not over"}, {41, "withheld"}, {56, "plus %"}, {66, "excess over"}}),
      11, 5, label, 0, -1);
  for (int b = 1; b <= 10; ++b) {
    std::string number = b < 10 ? " " + std::to_string(b) + ")" : "10)";
    PRINTAT(m, number + std::string(kLabelWidth - 3, ' '), 11 + b, 5, label, 0, -1);
  }
  // Taken after the last label and before any value, so that restoring it wipes values without
  // redrawing the window.
  app.EmptyForm.emplace();
  std::copy_n(m.textMemory(), app.EmptyForm->size(), app.EmptyForm->begin());
}

void ShowTaxTable(Paytable& app) {
  const TaxTableRecord& r = app.CurrentRecord;
  putBackEmptyForm(app);
  // Must follow putBackEmptyForm, which clears the flag. Working it out afresh lets single-field
  // updates resume once the values fit again.
  app.ValuesOutOfField = outOfField(app);
  app.machine.setColour(app.FormColour().foreground, app.FormColour().background);
  writeAt(app, 6, 18, PICTEXT("##", {app.TableNumber}));
  writeAt(app, 6, 47, PICTEXT(kNarrowPicture, {r.HeaderAmount1}));
  writeAt(app, 6, 68, PICTEXT(kNarrowPicture, {r.HeaderAmount2}));
  writeAt(app, 8, 18, std::string(r.Description.begin(), r.Description.end()));
  writeAt(app, 8, 47, PICTEXT(kNarrowPicture, {r.HeaderAmount3}));
  writeAt(app, 8, 68, PICTEXT(kNarrowPicture, {r.HeaderAmount4}));
  for (int b = 1; b <= 10; ++b) {
    const TaxBracket& bracket = r.Brackets[b - 1];
    // Neither figure is stored: each comes from a lower bound. With bracket 2 from 5000 and
    // bracket 3 from 9000, row 13 shows 5000, not over 9000, and excess over 5000. Bracket 10 has
    // no next one and bracket 1 no excess, so they show 0.
    PicNumber notOver = b < 10 ? PicNumber(r.Brackets[b].LowerBound) : PicNumber(0);
    PicNumber excessOver = b > 1 ? PicNumber(bracket.LowerBound) : PicNumber(0);
    writeAt(app, 11 + b, 9,
            PICTEXT(kBracketPicture,
                    {bracket.LowerBound, notOver, bracket.BaseTax, bracket.Percent, excessOver}));
  }
}

void ShowAmount(Paytable& app, int row, int column, const char* picture, double amount) {
  if (app.ValuesOutOfField) return ShowTaxTable(app);
  std::string text = PICTEXT(picture, {amount});
  const std::size_t width = std::string_view(picture).size();
  // The long text is still written, over cells beyond the field; the flag makes the next
  // ShowAmount restore those cells.
  if (text.size() > width) app.ValuesOutOfField = true;
  // Pads a short text to the field's width, so that no digit of the edit text stays behind it, and
  // never cuts a long one.
  text.resize(std::max(text.size(), width), ' ');
  app.machine.setColour(app.FormColour().foreground, app.FormColour().background);
  writeAt(app, row, column, text);
}
