// F10 while another program holds the tax file: the real binary waits without freezing, says so
// on the bottom line, gives the save up on ESC, and ends within a second on SIGTERM, SIGHUP or a
// hang-up, as it does in any other wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/pty_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr char kF10[] = "\x1B[21~";
constexpr char kWaiting[] = "Waiting: another program holds QUORBEL.TAX";

// A reader's lock on a read-only open, as any user who may read the file can take; or a
// writer's.
class ReadersLock {
 public:
  explicit ReadersLock(const fs::path& file, short type = F_RDLCK)
      : fd_(::open(file.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &lock) == 0;
  }
  ~ReadersLock() { release(); }
  ReadersLock(const ReadersLock&) = delete;
  ReadersLock& operator=(const ReadersLock&) = delete;
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

class LockWaitTest : public ::testing::Test {
 protected:
  LockWaitTest() {
    for (const char* file : {"QUORBEL.TAX", "QUORBEL.CFG"})
      fs::copy_file(fs::path(SAMPLE_DATA) / file, dir_.path() / file);
    tax_ = readFile(taxPath());
  }
  std::string taxPath() const { return (dir_.path() / "QUORBEL.TAX").string(); }

  ProgramSetup setup() const {
    ProgramSetup setup;
    setup.argv = {PAYTABLE_BINARY};
    setup.environment = inheritedEnvironment("xterm-256color");
    setup.directory = dir_.path().string();
    return setup;
  }

  // Table 1 opened and its description typed over, then F10 while another program holds the
  // file.
  void saveWhileHeld(PtyProgram& session) {
    reader_.emplace(taxPath());
    ASSERT_TRUE(reader_->locked());
    ASSERT_TRUE(session.waitFor("Tax Table List")) << "the list did not show";
    session.waitQuiet();
    session.mark();
    session.send("\r");
    ASSERT_TRUE(session.waitFor("F10-Process")) << "the form did not show";
    session.send("WAITED");
    session.waitQuiet();
    session.mark();
    session.send(kF10);
    ASSERT_TRUE(session.waitFor(kWaiting, 5)) << "the wait was not said";
  }

  // ESC at the list or the form, then Y: the program ends with status 0.
  static void leaveWithEscY(PtyProgram& session) {
    session.send("\x1B");
    session.waitQuiet();
    session.send("Y");
    const auto ending = session.waitEnd(10);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0);
  }

  TempDir dir_;
  std::string tax_;
  std::optional<ReadersLock> reader_;
};

struct EndCase {
  const char* name;
  int signal;  // 0: the terminal closed
  int status;
};

class LockWaitEnds : public LockWaitTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LockWaitEnds, WithinASecondWritingNothing) {
  PtyProgram session(setup());
  saveWhileHeld(session);
  if (HasFatalFailure()) return;
  if (GetParam().signal != 0)
    ASSERT_EQ(::kill(session.pid(), GetParam().signal), 0);
  else
    session.hangUp();
  const auto ending = session.waitEnd(10);
  ASSERT_TRUE(ending) << "still running 10 s after the end was asked for";
  EXPECT_LT(ending->seconds, 1.0);
  ASSERT_TRUE(WIFEXITED(ending->status)) << "ended by signal " << WTERMSIG(ending->status);
  EXPECT_EQ(WEXITSTATUS(ending->status), GetParam().status);
  EXPECT_EQ(readFile(taxPath()), tax_);
  EXPECT_FALSE(fs::exists(dir_.path() / "QUORBEL.JNL"));
}

INSTANTIATE_TEST_SUITE_P(Terminal, LockWaitEnds,
                         ::testing::Values(EndCase{"SIGTERM", SIGTERM, 143},
                                           EndCase{"SIGHUP", SIGHUP, 1},
                                           EndCase{"TerminalClosed", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LockWaitTest, ESCGivesTheSaveUpAndTheNextF10Saves) {
  PtyProgram session(setup());
  saveWhileHeld(session);
  if (HasFatalFailure()) return;
  session.mark();
  session.send("\x1B");
  ASSERT_TRUE(session.waitFor("F10-Process")) << "the form's hints did not come back";
  session.waitQuiet();
  EXPECT_EQ(readFile(taxPath()), tax_);
  reader_.reset();
  session.mark();
  session.send(kF10);
  ASSERT_TRUE(session.waitFor("Tax Table List")) << "the list did not come back";
  session.waitQuiet();
  EXPECT_EQ(readFile(taxPath()).substr(0, 6), "WAITED");
  leaveWithEscY(session);
}

// The reads at start-up and at a table's opening wait for a writer as the save does, and say
// so after a second; each goes on once the file is free.
TEST_F(LockWaitTest, StartUpAndATablesOpeningSayTheirWait) {
  reader_.emplace(taxPath(), F_WRLCK);
  ASSERT_TRUE(reader_->locked());
  PtyProgram session(setup());
  ASSERT_TRUE(session.waitFor(kWaiting, 5)) << "the wait at start-up was not said";
  session.mark();
  reader_.reset();
  ASSERT_TRUE(session.waitFor("Tax Table List")) << "the list did not show";
  session.waitQuiet();
  reader_.emplace(taxPath(), F_WRLCK);
  session.mark();
  session.send("\r");
  ASSERT_TRUE(session.waitFor(kWaiting, 5)) << "the wait at the table's opening was not said";
  session.mark();
  reader_.reset();
  ASSERT_TRUE(session.waitFor("F10-Process")) << "the form did not show";
  session.waitQuiet();
  leaveWithEscY(session);
}

}  // namespace
