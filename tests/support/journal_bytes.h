#pragma once
// Journals as files hold them: one that a write of today's paytable leaves sealed, and one in
// the format of the release before (version 1), which wrote its magic first and no seal.
#include <string>

#include "store/journal.h"

std::string sealedJournal(const Journal& journal);
std::string version1Journal(const Journal& journal);
// The journal with its checksum made again over what it holds now: a journal that is whole
// whatever a test changed in it.
std::string withChecksum(std::string sealed);
