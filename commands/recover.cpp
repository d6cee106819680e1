/*
 * Opening the tax file does the undoing; a result of 0 means nothing was undone.
 */
#include "commands/recover.h"

#include "store/taxstore.h"

int runRecover(std::string_view dir, const CommandIo& io) {
  TaxStore file;
  if (openCommandTaxFile(file, dir, io, false) == 0)
    report(io, "nothing to recover: no write to " + file.name() + " was interrupted");
  return 0;
}
