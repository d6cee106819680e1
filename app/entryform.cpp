#include "app/entryform.h"

#include <string>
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

void writeAt(Paytable& app, int row, int column, const std::string& text) {
  app.machine.setOutputPosition(row, column);
  app.machine.writeText(text);
}

}  // namespace

void DrawEntryForm(Paytable& app) {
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
}

void ShowTaxTable(Paytable& app) {
  const TaxTableRecord& r = app.CurrentRecord;
  app.machine.setColour(app.FormColour().foreground, app.FormColour().background);
  writeAt(app, 6, 18, PICTEXT("##", {app.TableNumber}));
  writeAt(app, 6, 47, PICTEXT(kNarrowPicture, {r.HeaderAmount1}));
  writeAt(app, 6, 68, PICTEXT(kNarrowPicture, {r.HeaderAmount2}));
  writeAt(app, 8, 18, std::string(r.Description.begin(), r.Description.end()));
  writeAt(app, 8, 47, PICTEXT(kNarrowPicture, {r.HeaderAmount3}));
  writeAt(app, 8, 68, PICTEXT(kNarrowPicture, {r.HeaderAmount4}));
  for (int b = 1; b <= 10; ++b) {
    const TaxBracket& bracket = r.Brackets[b - 1];
    PicNumber notOver = b < 10 ? PicNumber(r.Brackets[b].LowerBound) : PicNumber(0);
    PicNumber excessOver = b > 1 ? PicNumber(bracket.LowerBound) : PicNumber(0);
    writeAt(app, 11 + b, 9,
            PICTEXT(kBracketPicture,
                    {bracket.LowerBound, notOver, bracket.BaseTax, bracket.Percent, excessOver}));
  }
}
