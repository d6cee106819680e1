/*
 * Runs the operator through the 34 fields of the entry form and stores what is typed in
 * CurrentRecord. Each step edits one field and yields the exit code of the key that ended it; the
 * loop in EditTaxTable turns that code into the next field or an outcome. Nothing is written to
 * the file here: the caller saves on the Save outcome, and can come back to the same field through
 * the reference.
 */
#include "app/edittaxtable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/entryform.h"
#include "app/paytable.h"
#include "platform/amount/amount_text.h"
#include "platform/pc/machine.h"
#include "screen/editline.h"
#include "screen/printat.h"
#include "store/descriptionrule.h"

namespace {

// Exit codes from EDITLINE that need their own handling; any other code moves on to the next
// field.
constexpr int kEscape = 0, kUp = 5, kSave = 20;
constexpr int kDescriptionField = 1, kLastHeaderField = 5, kLastField = 34;

struct AmountField {
  int amount;  // k: offset 15 + 8k in the record
  int row;
  int column;
  int width;  // 8: "#####.##", 9: "######.##"
};

// Fields 2 to 34; field f is kAmountFields[f - 2].
constexpr std::array<AmountField, 33> kAmountFields = [] {
  // The four header amounts, then the tax and percent of bracket 1. Amount 4, that bracket's lower
  // bound, is left out because it is fixed and not edited.
  std::array<AmountField, 33> fields{
      {{0, 6, 47, 8}, {1, 6, 68, 8}, {2, 8, 47, 8}, {3, 8, 68, 8}, {5, 12, 40, 9}, {6, 12, 54, 8}}};
  for (int b = 2; b <= 10; ++b) {
    // For b = 2 this is index 6, so field 8 edits amount 7 in row 13; for b = 10 the last index is
    // 32, which is field 34 with amount 33.
    int first = 6 + (b - 2) * 3;
    fields[first] = {3 * b + 1, 11 + b, 9, 9};
    fields[first + 1] = {3 * b + 2, 11 + b, 40, 9};
    fields[first + 2] = {3 * b + 3, 11 + b, 54, 8};
  }
  return fields;
}();

bool isLowerBound(const AmountField& field) { return field.column == 9; }
const char* pictureOf(const AmountField& field) {
  return field.width == 8 ? kNarrowPicture : kWidePicture;
}

int editField(Paytable& app, std::string_view allowed, std::string& buffer, int row, int column) {
  return EDITLINE(app.machine, allowed, buffer, row, column, app.FormColour().attribute, 0,
                  kExitKeyCount);
}

// The description step; the exit code, or nothing while the description is edited again.
std::optional<int> editDescription(Paytable& app) {
  auto& description = app.CurrentRecord.Description;
  std::string buffer(description.begin(), description.end());
  int code = editField(app, TextChars, buffer, 8, 18);
  for (int i = 0; i < 15; ++i) {
    char ch = buffer[i];
    // Stored in capitals before the exit code is looked at, so F10 saves the description as typed.
    description[i] = static_cast<std::uint8_t>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  }
  if (code == kEscape || code == kSave) return code;
  if (!DescriptionRule(app.TableNumber, description)) {
    app.sound(RejectTone);
    // The caller's field does not move, so the same step runs again, starting from the rejected
    // text now in the record.
    return std::nullopt;
  }
  PRINTAT(app.machine, std::string(description.begin(), description.end()), 8, 18,
          app.FormColour().attribute, 0, -1);
  return code;
}

int editAmount(Paytable& app, const AmountField& field) {
  double& amount = app.CurrentRecord.amount(field.amount);
  std::string buffer = EDITTEXT(amount, field.width);
  bool edited = false;
  int code = EDITLINE(app.machine, AmountChars, buffer, field.row, field.column,
                      app.FormColour().attribute, 0, kExitKeyCount, edited);
  // Passing through a field must not change what is stored: the edit text drops the sign and
  // cuts long values. What the operator typed counts, even when it reads as the fill text.
  if (edited) amount = TEXTNUM(buffer);
  if (code == kEscape || code == kSave) return code;
  ShowAmount(app, field.row, field.column, pictureOf(field), amount);
  // A lower bound also shows as the "not over" of the row above and the "excess over" of its own
  // row. Bracket 3's, edited in row 14, changes row 13 too, so one field's redraw would leave old
  // figures.
  if (isLowerBound(field)) ShowTaxTable(app);
  return code;
}

void fixFirstLowerBound(Paytable& app) {
  app.CurrentRecord.Brackets[0].LowerBound = kFirstLowerBound;
  ShowAmount(app, 12, 9, kWidePicture, kFirstLowerBound);
}

}  // namespace

EditOutcome EditTaxTable(Paytable& app) {
  int field = kDescriptionField;
  return EditTaxTable(app, field);
}

EditOutcome EditTaxTable(Paytable& app, int& field) {
  for (;;) {
    int code;
    if (field == kDescriptionField) {
      std::optional<int> result = editDescription(app);
      if (!result) continue;
      code = *result;
    } else {
      code = editAmount(app, kAmountFields[field - 2]);
    }
    if (code == kEscape) return EditOutcome::Escape;
    if (code == kSave) return EditOutcome::Save;
    if (code == kUp) {
      field = field == kDescriptionField ? field : field - 1;
      continue;
    }
    // Going forward from field 5 enters the bracket rows, so the fixed bound is in the record and
    // on screen before bracket 1's tax is edited.
    if (field == kLastHeaderField) fixFirstLowerBound(app);
    // The fields form a ring going forward, 34 leading back to 1, but going up stops at 1.
    field = field == kLastField ? kDescriptionField : field + 1;
  }
}
