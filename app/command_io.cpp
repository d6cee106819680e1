/*
 * Builds the tax file's path, opens it through the host's drive mapping and writes command output,
 * turning a short write or failed flush into a SystemError. Output passes through the stdio
 * buffer, so a full disk may show only in flushOut, which therefore has to follow the last
 * writeOut before a command reports success.
 */
#include "app/command_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/csv.h"
#include "app/paytable.h"
#include "app/taxrecord.h"
#include "platform/files/hostpath.h"
#include "platform/files/record_file.h"
#include "platform/files/system_error.h"

namespace {

// An empty dir counts as ended, so that the result is the bare file name. So does "C:", because a
// separator after it would turn the drive's current directory into its root.
bool endsInSeparator(std::string_view dir) {
  if (dir.empty()) return true;
  const char last = dir.back();
  const bool bareDrive = dir.size() == 2 && last == ':';
  return last == '/' || last == '\\' || bareDrive;
}

[[noreturn]] void outputFailed() {
  throw SystemError("cannot write", "standard output", std::strerror(errno));
}

}  // namespace

std::string commandTaxFileName(std::string_view dir) {
  std::string name(dir);
  // The separator the directory already uses, so that C:\DATA gets a backslash.
  if (!endsInSeparator(dir)) name += dir.find('\\') != std::string_view::npos ? '\\' : '/';
  return name + std::string(kTaxFileName);
}

void openCommandTaxFile(RecordFile& file, std::string_view dir, const CommandIo& io,
                        bool writable) {
  const std::string name = commandTaxFileName(dir);
  file.open(hostPath(name, io.driveRoot), name, kRecordBytes, writable);
}

int commandTableCount(const RecordFile& file) { return tableCountOf(file.lengthBytes()); }

void writeOut(const CommandIo& io, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), io.out) != text.size()) outputFailed();
}

void flushOut(const CommandIo& io) {
  if (std::fflush(io.out) != 0 || std::ferror(io.out)) outputFailed();
}
