/*
 * Keeps the pop-up list's lines in step with the tax file. Start-up and every later showing go
 * through followFile, which compares the table count with ListedCount and builds or clears just
 * the slots between them. Setting ListedCount to 0 first therefore makes it read all descriptions
 * again.
 */
#include "app/tablelist.h"

#include <algorithm>
#include <string>

#include "app/taxfile.h"

namespace {

constexpr std::string_view kAddLineText = "-> Add a Table ";
static_assert(kAddLineText.size() == kDescriptionBytes);

// Counts the tables and brings the lines in step: new records get lines from their
// descriptions, lines past the end are dropped.
void followFile(Paytable& app) {
  // Held over the count and the reads, so that the descriptions belong to the file that was
  // counted.
  TaxStore::ReadLock reading(app.TaxFile);
  countTables(app);
  const int listed = std::min(app.TableCount, kListLines);
  for (int n = app.ListedCount + 1; n <= listed; ++n) setListLine(app, n, readDescription(app, n));
  for (int n = listed + 1; n <= app.ListedCount; ++n) app.TableList[n].clear();
  app.ListedCount = listed;
}

}  // namespace

ListEntry makeListLine(int n, std::string_view description) {
  std::string number = " " + std::to_string(n);
  // Table 7 gives " 7  " and table 100 gives " 100", so descriptions start in the same column.
  number.resize(4, ' ');
  return number + std::string(description.substr(0, kDescriptionBytes));
}

ListEntry makeListLine(int n, const Description& description) {
  return makeListLine(
      n, std::string_view(reinterpret_cast<const char*>(description.data()), description.size()));
}

ListEntry makeAddLine(int n) { return makeListLine(n, kAddLineText); }

void setListLine(Paytable& app, int n, const Description& description) {
  if (n >= 1 && n <= kListLines) app.TableList[n] = makeListLine(n, description);
}

void buildTableList(Paytable& app) {
  app.ListedCount = 0;
  followFile(app);
}

int listLineCount(const Paytable& app) { return std::min(app.TableCount + 1, kListLines); }

int prepareTableList(Paytable& app) {
  followFile(app);
  // ListedCount leaves the add line out, so followFile overwrites it once a table takes its slot.
  if (app.TableCount < kListLines)
    app.TableList[app.TableCount + 1] = makeAddLine(app.TableCount + 1);
  return listLineCount(app);
}
