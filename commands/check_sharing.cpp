/*
 * Gathers findings about file permissions, owners and the history as lines of text for the caller
 * to print. permissionFindings compares the mode bits and groups of the tax file, its directory,
 * the journal and the history, and stays silent unless the tax file or the directory is
 * group-writable. historyFindings replays the history and compares the outcome with the records,
 * both taken under one read lock so that a write in between cannot look like a mismatch. Nothing
 * is changed on disk.
 */
#include "commands/check_sharing.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "commands/file_tables.h"
#include "commands/history_replay.h"
#include "commands/table_name.h"
#include "platform/text/printable.h"
#include "store/history.h"
#include "store/taxstore.h"

namespace {

// An unknown group, or a failed lookup, is shown by its number, so a finding can still be written.
std::string groupName(gid_t gid) {
  struct group entry {};
  struct group* found = nullptr;
  std::string buffer(16384, '\0');
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->gr_name;
  return std::to_string(gid);
}

// A user as a finding names them.
std::string userName(uid_t uid) {
  const std::string name = loginNameOf(uid);
  return name.empty() ? "uid " + std::to_string(uid) : name;
}

// Write permission for others counts as well, whichever group owns the file.
bool groupMayWrite(const struct stat& st, gid_t gid) {
  return (st.st_gid == gid && (st.st_mode & S_IWGRP)) || (st.st_mode & S_IWOTH);
}

// Creating or removing a file in a directory takes both write and search permission, so both bits
// must be set in the same class: mode 0770 passes for the owning group, 0720 does not.
bool directoryGroupMayWrite(const struct stat& st, gid_t gid) {
  return (st.st_gid == gid && (st.st_mode & 030) == 030) || (st.st_mode & 003) == 003;
}

// lstat describes a symbolic link itself, not what it points to. A missing file gives nullopt,
// which the callers treat as nothing to report.
std::optional<struct stat> statusOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

void permissionFindings(TaxStore& file, std::vector<std::string>& findings) {
  const std::optional<struct stat> tax = statusOf(file.hostPath());
  const std::string& directoryPath = file.directory();
  const std::optional<struct stat> directory = statusOf(directoryPath);
  if (!tax || !directory) return;
  const bool shared = (tax->st_mode & S_IWGRP) || (directory->st_mode & S_IWGRP);
  if (!shared) return;
  const std::string dirName = printableName(directoryPath);
  const std::optional<struct stat> history = statusOf(file.historyPath());
  const std::optional<struct stat> journal = statusOf(file.journalPath());
  // A tax file of mode 0664 in a directory of mode 0755 ends up here: the group may change the
  // file but cannot create the journal beside it.
  if ((tax->st_mode & S_IWGRP) && !directoryGroupMayWrite(*directory, tax->st_gid))
    findings.push_back(dirName + ": the directory is not writable by group " +
                       groupName(tax->st_gid) + ", which may write " + file.name() +
                       "; a write needs it for the journal and the history");
  // The opposite direction: whoever may write the directory is expected to be able to write the
  // files in it. Both this and the test above can add findings in one run.
  if (directory->st_mode & S_IWGRP) {
    const std::string group = groupName(directory->st_gid);
    if (!groupMayWrite(*tax, directory->st_gid))
      findings.push_back(file.name() + ": not writable by group " + group +
                         ", which may write its directory");
    if (history && !groupMayWrite(*history, directory->st_gid))
      findings.push_back(file.historyName() + ": not writable by group " + group +
                         ", which may write its directory");
  }
  // Pointers avoid copying the statuses and names. An absent journal or history is an empty
  // optional, which the loop skips.
  const std::pair<const std::optional<struct stat>*, const std::string*> beside[] = {
      {&journal, &file.journalName()}, {&history, &file.historyName()}};
  for (const auto& [status, name] : beside)
    if (*status && !file.mayBeWrittenBy((*status)->st_uid))
      findings.push_back(*name + ": owned by " + userName((*status)->st_uid) +
                         ", who may not write " + file.name());
}

// The history and the records it names, as one read found them.
void historyFindings(TaxStore& file, std::vector<std::string>& findings) {
  // Declared outside the lock's scope so that the replay, which needs only these copies, runs
  // after other programs may write again.
  std::optional<HistorySnapshot> history;
  std::vector<RecordBytes> records;
  {
    TaxStore::ReadLock reading(file);
    history.emplace(file);
    if (!history->exists()) return;
    forEachRecord(file, [&](int, const RecordBytes& bytes) { records.push_back(bytes); });
  }
  HistoryReplay replay;
  // The damage count and the comparison below rest on what this pass collects, so it must run
  // first.
  history->read(replay.visitor());
  // Only the first damage is spelled out: three damaged places give its text and "(and 2 more)".
  if (replay.damageCount() > 0)
    findings.push_back(history->name() + ":" + replay.firstDamage() +
                       (replay.damageCount() > 1
                            ? " (and " + std::to_string(replay.damageCount() - 1) + " more)"
                            : ""));
  const std::vector<int> unlike = replay.unlike(records);
  if (!unlike.empty())
    findings.push_back(history->name() + ": its writes did not leave what " + file.name() +
                       " holds in " + tableNames(unlike, records) +
                       "; another program wrote them since");
}

}  // namespace

std::vector<std::string> sharingFindings(TaxStore& file) {
  std::vector<std::string> findings;
  permissionFindings(file, findings);
  historyFindings(file, findings);
  return findings;
}
