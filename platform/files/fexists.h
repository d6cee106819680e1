#pragma once
#include <string>
#include <string_view>

#include "platform/files/hostpath.h"

// Sets result to -1 when name is a regular file that can be opened for reading, else to 0.
// The whole name is tested (a character of code 0 still ends it); driveRoot is the host
// directory that stands for the drive's root, and typed the operator's spelling of the name;
// directories that must be searched are read from listings where it is given.
void FEXISTS(std::string_view name, int& result, std::string_view driveRoot = "/",
             std::string_view typed = {}, DirectoryCache* listings = nullptr);
