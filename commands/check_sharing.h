#pragma once
// --check's findings about what would stop an operator: a directory shared by a group set up so
// that a write cannot make its journal or history, files of another owner, and a history that no
// longer matches the file.
#include <string>
#include <vector>

class TaxStore;

// Where the tax file or its directory is group-writable (a single user's files are left alone):
// the directory not writable by the file's group; the file or the history not writable by the
// directory's group; a journal or history whose owner may not write the file. Always: a damaged
// history, and one whose writes did not leave what the file holds.
std::vector<std::string> sharingFindings(TaxStore& file);
