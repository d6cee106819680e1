/*
 * Tests RecordFile on real files in a temporary directory, and printableName, which makes names
 * fit to show. Records have a fixed size and are read by a number counted from 1, while writeAt
 * takes a byte offset. To provoke failures, a test copies the table of system calls, replaces
 * single entries and hands it over with useCalls before opening the file. Errors arrive as a
 * SystemError whose action, file and reason are checked one by one.
 */
#include "platform/files/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_faults.h"
#include "platform/files/system_error.h"
#include "platform/text/printable.h"
#include "system_error_of.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

// The span only borrows the bytes. A temporary string lives until the end of the full expression,
// so passing bytesOf("xxxx") straight to writeAt works, but keeping the span would not.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string readRecord(const RecordFile& file, int record, int offset, int count) {
  // The filler 0xEE shows up if read leaves a byte unset, so expected zeros really come from read.
  std::vector<std::uint8_t> out(count, 0xEE);
  file.read(record, offset, out);
  return {out.begin(), out.end()};
}

class RecordFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir / "QUORBEL.TAX";
};

TEST_F(RecordFileTest, NeverCreatesAFile) {
  RecordFile file;
  SystemError error = systemErrorOf([&] { file.open(path, "C:QUORBEL.TAX", 4, true); });
  EXPECT_EQ(error.action, "cannot open for writing");
  EXPECT_EQ(error.file, "C:QUORBEL.TAX");
  EXPECT_EQ(error.reason, std::strerror(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(path));
  // openIfExists reports a missing file by returning false, where open throws.
  EXPECT_FALSE(file.openIfExists(path, "C:QUORBEL.TAX", 4));
  EXPECT_FALSE(file.isOpen());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordFileTest, ReadsZerosWhereTheFileEnds) {
  writeFile(path, "AAAABBBBCC");
  RecordFile file;
  file.open(path, "t", 4, true);
  EXPECT_EQ(file.lengthBytes(), 10);
  EXPECT_EQ(readRecord(file, 2, 0, 4), "BBBB");
  // Record 3 starts at byte 8 of 10, so two bytes come from the file and two are zeros. Record 9
  // starts at byte 32, wholly past the end.
  EXPECT_EQ(readRecord(file, 3, 0, 4), std::string("CC\0\0", 4));
  EXPECT_EQ(readRecord(file, 9, 1, 3), std::string(3, '\0'));
  EXPECT_EQ(readFile(path), "AAAABBBBCC");  // opening for writing shortened nothing
}

TEST_F(RecordFileTest, WritesOneRecordInPlace) {
  writeFile(path, "AAAABBBBCC");
  RecordFile file;
  file.open(path, "t", 4, true);
  file.writeAt(4, bytesOf("xxxx"));
  // The last record was incomplete; writing all four bytes at offset 8 extends the file from 10 to
  // 12.
  file.writeAt(8, bytesOf("yyyy"));
  EXPECT_EQ(readFile(path), "AAAAxxxxyyyy");
}

// A write of megabytes goes in pieces, short writes and all, each started on its way to the disk
// once written; a hint that fails changes nothing.
TEST_F(RecordFileTest, ALongWriteIsStartedToTheDiskPieceByPiece) {
  writeFile(path, "AAAA");
  std::string whole(5'000'000, '\0');
  // The pattern repeats after 23 bytes, which divides neither 700,000 nor 1 << 20, so a piece
  // shifted by one such length would not match.
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>('a' + i % 23);
  std::vector<std::pair<off_t, off_t>> started;
  FileCalls calls = systemFileCalls();
  calls.pwrite = [](int fd, const void* data, std::size_t count, off_t at) {
    return ::pwrite(fd, data, std::min<std::size_t>(count, 700'000), at);
  };
  calls.startWriteback = [&](int, off_t at, off_t count) {
    started.emplace_back(at, count);
    errno = ESPIPE;
    return -1;
  };
  RecordFile file;
  file.useCalls(calls);
  file.open(path, "t", 4, true);
  file.writeAt(4, bytesOf(whole));
  file.flush();
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes.
  EXPECT_TRUE(readFile(path) == "AAAA" + whole);
  // Five pieces of 1 << 20 could hold the 5,000,000 bytes, so more than five shows that the short
  // writes are started one by one. They must follow each other without gaps from offset 4 to
  // 5,000,004.
  ASSERT_GT(started.size(), 5U);
  off_t next = 4;
  for (const auto& [at, count] : started) {
    EXPECT_EQ(at, next);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 1 << 20);
    next = at + count;
  }
  EXPECT_EQ(next, static_cast<off_t>(4 + whole.size()));
}

// Opening a FIFO for reading normally waits for a writer, so an open that did not guard against
// this would hang here. A directory is refused even by openIfExists, which accepts only absence
// quietly.
TEST_F(RecordFileTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string sub = dir / "sub";
  std::filesystem::create_directory(sub);
  RecordFile file;
  EXPECT_EQ(systemErrorOf([&] { file.open(path, "t", 4, false); }).reason, "not a regular file");
  EXPECT_EQ(systemErrorOf([&] { file.openIfExists(sub, "t", 4); }).reason, std::strerror(EISDIR));
  EXPECT_FALSE(file.isOpen());
}

TEST_F(RecordFileTest, MessagesShowControlBytesEscaped) {
  RecordFile file;
  // The ESC byte becomes the four characters \x1B, while the backslashes of the path stay single.
  SystemError error = systemErrorOf([&] { file.open(path, "C:\\\x1B[2J\\QUORBEL.TAX", 4, true); });
  EXPECT_EQ(error.file, "C:\\\\x1B[2J\\QUORBEL.TAX");
}

TEST_F(RecordFileTest, ReadFailureStops) {
  writeFile(path, "AAAA");
  RecordFile file;
  file.useCalls(failingReads(EIO));
  file.open(path, "t", 4, false);
  SystemError error = systemErrorOf([&] { readRecord(file, 1, 0, 4); });
  EXPECT_EQ(error.action, "cannot read");
  EXPECT_EQ(error.reason, std::strerror(EIO));
}

// How the disk answers a write; each answer is used once, then the real call takes over.
struct WriteCase {
  const char* what;
  std::vector<int> pwriteAnswers;  // >= 0 bytes written (capped), < 0 that errno
  std::vector<int> syncAnswers;    // 0 done, < 0 that errno
  bool fails;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }

class RecordFileWriteTest : public RecordFileTest,
                            public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RecordFileWriteTest, WriteIsCompletedOrReportedAndKeepsOtherRecords) {
  const WriteCase& c = GetParam();
  writeFile(path, "AAAABBBB");
  // The answers are used up from the front, so copies are taken of the constant parameter.
  std::vector<int> writes = c.pwriteAnswers, syncs = c.syncAnswers;
  int syncCalls = 0;
  FileCalls calls = systemFileCalls();
  // The return type is spelled out because the branches return both int and ssize_t, which cannot
  // be deduced together.
  calls.pwrite = [&](int fd, const void* data, std::size_t count, off_t at) -> ssize_t {
    if (writes.empty()) return ::pwrite(fd, data, count, at);
    int answer = writes.front();
    writes.erase(writes.begin());
    if (answer < 0) {
      errno = -answer;
      return -1;
    }
    return ::pwrite(fd, data, std::min<std::size_t>(count, answer), at);
  };
  calls.fdatasync = [&](int fd) {
    ++syncCalls;
    if (syncs.empty()) return ::fdatasync(fd);
    int answer = syncs.front();
    syncs.erase(syncs.begin());
    errno = -answer;
    return answer == 0 ? 0 : -1;
  };
  RecordFile file;
  file.useCalls(calls);
  file.open(path, "C:QUORBEL.TAX", 4, true);
  if (c.fails) {
    // Write and flush share one call because the failure may come from either; the case "flush
    // fails" gets through writeAt and stops in flush with the same action text.
    SystemError error = systemErrorOf([&] {
      file.writeAt(8, bytesOf("CCCC"));
      file.flush();
    });
    EXPECT_EQ(error.action, "cannot write");
    EXPECT_EQ(error.file, "C:QUORBEL.TAX");
    // Only the first two records are compared: on a full disk two bytes of CCCC are already
    // written when the error comes.
    EXPECT_EQ(readFile(path).substr(0, 8), "AAAABBBB");
  } else {
    file.writeAt(8, bytesOf("CCCC"));
    file.flush();
    EXPECT_EQ(readFile(path), "AAAABBBBCCCC");
    EXPECT_GE(syncCalls, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, RecordFileWriteTest,
                         ::testing::Values(WriteCase{"plain", {}, {}, false},
                                           WriteCase{"short writes", {1, 2, 1}, {}, false},
                                           WriteCase{
                                               "interrupted", {-EINTR, 3, -EINTR}, {-EINTR}, false},
                                           WriteCase{"disk full", {2, -ENOSPC}, {}, true},
                                           WriteCase{"nothing written", {0}, {}, true},
                                           WriteCase{"read-only", {-EBADF}, {}, true},
                                           WriteCase{"flush fails", {}, {-EIO}, true}),
                         CaseName());

// Control bytes and bytes that are not well-formed UTF-8 are shown as \x and two hex digits. That
// takes in a lone 9B, a C3 with nothing after it, and ED A0 80, which encodes a surrogate; E2 82
// AC is a proper character and stays.
TEST(PrintableNameTest, EscapesWhatATerminalWouldInterpret) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"C:\\DATA\\QUORBEL.TAX", "C:\\DATA\\QUORBEL.TAX"},
      {"a\x1B]0;x\x07z", "a\\x1B]0;x\\x07z"},
      {"\t\r\n\x7F", "\\x09\\x0D\\x0A\\x7F"},
      {"M\xC3\xBCller", "M\xC3\xBCller"},  // well-formed UTF-8 stays readable
      {"\xC2\x9B"
       "2J",
       "\\xC2\\x9B2J"},  // a C1 control in UTF-8
      {"\x9B\xFF\xC3", "\\x9B\\xFF\\xC3"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(printableName(c.name), c.shown) << c.shown;
}

}  // namespace

namespace {
// Whether another open file description of the path could take a write lock right now.
bool othersCanLock(const std::string& path) {
  // A lock of this kind belongs to the open file description, so a fresh open conflicts with other
  // holders even in the same process. The zeroed start and length cover the whole file, and
  // closing the descriptor gives the lock up again.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool locked = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  ::close(fd);
  return locked;
}
}  // namespace

TEST_F(RecordFileTest, LockIsExclusiveUntilReleasedAndSurvivesAnotherDescriptorClosing) {
  writeFile(path, "ABCD");
  RecordFile file;
  file.open(path, "C:QUORBEL.TAX", 4, true);
  ASSERT_TRUE(file.tryLock(F_WRLCK));
  // The file-exists test opens and closes the same file: the lock must outlive that.
  ::close(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Ordinary process-owned record locks would be lost when the process closes any descriptor of
  // the file; this one must still hold.
  EXPECT_FALSE(othersCanLock(path));
  RecordFile other;
  other.open(path, "C:QUORBEL.TAX", 4, false);
  EXPECT_FALSE(other.tryLock(F_RDLCK)) << "a reader waits for the writer";
  file.unlock();
  EXPECT_TRUE(other.tryLock(F_RDLCK));
  // The refused attempt still counts as waiting: it keeps later readers out until the writer has
  // had its turn, so a stream of readers cannot hold it off for good.
  EXPECT_FALSE(file.tryLock(F_WRLCK)) << "a writer waits for the readers";
  RecordFile later;
  later.open(path, "C:QUORBEL.TAX", 4, false);
  EXPECT_FALSE(later.tryLock(F_RDLCK)) << "a new reader waits for the writer that waits";
  other.unlock();
  EXPECT_TRUE(file.tryLock(F_WRLCK));
  file.unlock();
  EXPECT_TRUE(othersCanLock(path));
}
