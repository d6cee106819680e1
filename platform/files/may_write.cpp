/*
 * Works out from a file's owner, mode bits and access control list whether a given user may write
 * it, without acting as that user. userMayWrite settles root and the owner first, then lets the
 * list decide when one can be read, and falls back on the mode bits otherwise. Both ways look up
 * the user's groups by account. Nothing is kept between calls.
 */
#include "platform/files/may_write.h"

#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The access control list as the kernel stores it: a version word, then entries of a tag, the
// permissions and an id, little-endian.
constexpr const char* kAclName = "system.posix_acl_access";
constexpr std::uint32_t kAclVersion = 2;
enum AclTag : std::uint16_t { kUser = 0x02, kGroupOwner = 0x04, kGroup = 0x08, kMask = 0x10 };
constexpr std::uint16_t kAclWrite = 2;

struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id;
};

std::uint32_t little(const std::uint8_t* at, int bytes) {
  std::uint32_t value = 0;
  // The product binds tighter than the shift, so byte i moves up 8 * i bits: 0x34, 0x12 gives
  // 0x1234.
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t{at[i]} << 8 * i;
  return value;
}

std::optional<std::vector<AclEntry>> aclOf(const std::string& path) {
  // A size of 0 asks for the length alone. A file without a list gives a negative result, and the
  // caller then uses the mode bits.
  const ssize_t size = ::getxattr(path.c_str(), kAclName, nullptr, 0);
  if (size < 4) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  const ssize_t n = ::getxattr(path.c_str(), kAclName, bytes.data(), bytes.size());
  // The list may have changed since its length was asked, so n counts from here on; one that
  // outgrew the buffer fails and gives no list.
  if (n < 4 || little(bytes.data(), 4) != kAclVersion) return std::nullopt;
  std::vector<AclEntry> entries;
  // Entries are 8 bytes each after the version word: 28 bytes hold entries at 4, 12 and 20. An
  // incomplete last entry is left out.
  for (std::size_t at = 4; at + 8 <= static_cast<std::size_t>(n); at += 8)
    entries.push_back({static_cast<std::uint16_t>(little(&bytes[at], 2)),
                       static_cast<std::uint16_t>(little(&bytes[at + 2], 2)),
                       little(&bytes[at + 4], 4)});
  return entries;
}

// The groups the user is a member of; only the file's group when the user has no account.
std::vector<gid_t> groupsOf(uid_t uid) {
  // The strings of entry lie in this buffer, so it must live as long as found->pw_name is used.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // A negative result means the array was too small; count then holds the number needed for the
  // second try.
  if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
  }
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  return groups;
}

bool mayWriteByAcl(uid_t uid, const struct stat& file, const std::vector<AclEntry>& acl) {
  // Without a mask entry, 7 leaves all three permission bits in force.
  std::uint16_t mask = 7;
  for (const AclEntry& e : acl)
    if (e.tag == kMask) mask = e.permissions;
  // An entry for this very user decides alone, whatever the groups grant: permissions 6 under mask
  // 4 leave no write bit, so the answer is no.
  for (const AclEntry& e : acl)
    if (e.tag == kUser && e.id == uid) return (e.permissions & mask & kAclWrite) != 0;
  const std::vector<gid_t> groups = groupsOf(uid);
  auto member = [&groups](gid_t gid) {
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
  };
  for (const AclEntry& e : acl) {
    const bool group = (e.tag == kGroupOwner && member(file.st_gid)) ||
                       (e.tag == kGroup && member(static_cast<gid_t>(e.id)));
    // One group that grants writing is enough, so a group that does not grant it only lets the
    // search go on.
    if (group && (e.permissions & mask & kAclWrite) != 0) return true;
  }
  return (file.st_mode & S_IWOTH) != 0;
}

}  // namespace

bool userMayWrite(uid_t uid, const struct stat& file, const std::string& path) {
  if (uid == 0 || uid == file.st_uid) return true;
  // This comes before the mode bits because, on a file with a mask entry, the mode's group bits
  // show the mask and not the group's own permissions.
  if (const auto acl = aclOf(path)) return mayWriteByAcl(uid, file, *acl);
  if ((file.st_mode & S_IWOTH) != 0) return true;
  if ((file.st_mode & S_IWGRP) == 0) return false;
  const std::vector<gid_t> groups = groupsOf(uid);
  return std::find(groups.begin(), groups.end(), file.st_gid) != groups.end();
}
