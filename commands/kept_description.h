#pragma once
// Whether an import keeps the stored description: spreadsheets drop trailing blanks.
#include "store/taxrecord.h"

// The two alike byte for byte once trailing blanks and zero bytes are taken off both; a change
// of case is a change.
bool sameOnceTrimmed(const Description& written, const Description& stored);
