#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// Whether user uid may write the file that path names and `file` describes: root, its owner,
// a member of its group where the group may write, anyone where everyone may, or as its access
// control list grants.
bool userMayWrite(uid_t uid, const struct stat& file, const std::string& path);
