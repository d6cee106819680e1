#pragma once
#include <string>

// The path of the file that path names, its own symbolic links followed (however many in a
// row), so that what lies beside the file is found beside it whatever the name used. The
// directories on the way are kept as given. A name that is no link comes back as it is.
std::string finalPath(const std::string& path);
