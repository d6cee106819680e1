// The terminal goes away while paytable waits for the operator: the program ends by itself,
// within a second, without spinning, and leaves the tax file as it was. And a terminal that
// reads nothing never holds up an end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/pty/sample_data.h"
#include "tests/support/pty_program.h"

namespace fs = std::filesystem;

namespace {

enum class Where { kList, kField, kExitQuestion };
enum class HangUp { kCloseTerminal, kSignal, kCloseTerminalWithHangUpIgnored };

struct HangUpCase {
  Where where;
  HangUp how;
};

std::string describe(const HangUpCase& c) {
  const char* where[] = {"InTheList", "InAField", "InTheExitQuestion"};
  const char* how[] = {"TerminalClosed", "SIGHUP", "TerminalClosedWithSIGHUPIgnored"};
  return std::string(how[static_cast<int>(c.how)]) + where[static_cast<int>(c.where)];
}
void PrintTo(const HangUpCase& c, std::ostream* out) { *out << describe(c); }
std::string nameOf(const ::testing::TestParamInfo<HangUpCase>& info) {
  return describe(info.param);
}

class HangUpTest : public ::testing::TestWithParam<HangUpCase>, protected SampleData {};

// Brings the program to the place where it waits.
void reach(PtyProgram& session, Where where) {
  ASSERT_TRUE(session.waitFor("Tax Table List")) << "the list did not show";
  session.waitQuiet();
  if (where == Where::kField) {
    session.mark();
    session.send("\r");
    ASSERT_TRUE(session.waitFor("F10-Process")) << "the form did not show";
    session.send("ZZ");  // typed, never saved
  } else if (where == Where::kExitQuestion) {
    session.mark();
    session.send("\x1B");
    ASSERT_TRUE(session.waitFor("Exit Tables? Y/N")) << "the exit question did not show";
  }
  session.waitQuiet();
}

TEST_P(HangUpTest, ProgramEndsAtOnceAndWritesNothing) {
  const HangUpCase c = GetParam();
  ProgramSetup setup = paytableIn(data_);
  setup.ignoreHangUp = c.how == HangUp::kCloseTerminalWithHangUpIgnored;
  PtyProgram session(setup);
  reach(session, c.where);
  if (HasFatalFailure()) return;

  const double cpuBefore = session.cost().cpuSeconds();
  if (c.how == HangUp::kSignal)
    ASSERT_EQ(::kill(session.pid(), SIGHUP), 0);
  else
    session.hangUp();
  const auto ending = session.waitEnd(10);
  ASSERT_TRUE(ending) << "still running 10 s after the hang-up";
  std::printf("%s: ended %.3f s after the hang-up, using %.3f s of CPU meanwhile\n",
              describe(c).c_str(), ending->seconds, ending->cpuSeconds - cpuBefore);
  EXPECT_LT(ending->seconds, 1.0);
  // Room for the end itself and for the granularity of the kernel's CPU accounting.
  EXPECT_LT(ending->cpuSeconds - cpuBefore, 0.25) << "it spun after the hang-up";
  ASSERT_TRUE(WIFEXITED(ending->status)) << "ended by signal " << WTERMSIG(ending->status);
  EXPECT_EQ(WEXITSTATUS(ending->status), 1);
  EXPECT_EQ(readFile(data_ / "QUORBEL.TAX"), tax_);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, HangUpTest,
    ::testing::Values(HangUpCase{Where::kList, HangUp::kCloseTerminal},
                      HangUpCase{Where::kField, HangUp::kCloseTerminal},
                      HangUpCase{Where::kExitQuestion, HangUp::kCloseTerminal},
                      HangUpCase{Where::kList, HangUp::kSignal},
                      HangUpCase{Where::kField, HangUp::kSignal},
                      HangUpCase{Where::kExitQuestion, HangUp::kSignal},
                      HangUpCase{Where::kList, HangUp::kCloseTerminalWithHangUpIgnored},
                      HangUpCase{Where::kField, HangUp::kCloseTerminalWithHangUpIgnored},
                      HangUpCase{Where::kExitQuestion, HangUp::kCloseTerminalWithHangUpIgnored}),
    nameOf);

// A terminal that stops reading (an ssh link that no longer moves, a terminal scrolled back and
// frozen) while paytable has a screen to write: once it waits in that write, an end signal or a
// hang-up still ends it within a second, with the output still queued dropped and the restore
// written in its place.
struct StalledCase {
  int signal;
  int status;
};

class StalledOutputTest : public ::testing::TestWithParam<StalledCase>, protected SampleData {};

// Resizes the terminal back and forth, each a whole new screen to write, until the program
// waits in a write that cannot finish.
bool stallOutput(PtyProgram& session) {
  const double end = secondsNow() + 20;
  for (int n = 0; secondsNow() < end; ++n) {
    session.resize(n % 2 ? 25 : 31, n % 2 ? 80 : 100);
    for (int check = 0; check < 5 && session.blockedInWrite(); ++check) {
      if (check == 4) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_P(StalledOutputTest, EndsWithinASecond) {
  PtyProgram session(paytableIn(data_));
  ASSERT_TRUE(session.waitFor("Tax Table List")) << "the list did not show";
  session.waitQuiet();
  session.mark();
  ASSERT_TRUE(stallOutput(session)) << "the program never waited in a write";

  ASSERT_EQ(::kill(session.pid(), GetParam().signal), 0);
  const auto ending = session.waitEnd(10, false);
  ASSERT_TRUE(ending) << "still running 10 s after the signal";
  std::printf("signal %d: ended %.3f s after it\n", GetParam().signal, ending->seconds);
  EXPECT_LT(ending->seconds, 1.0);
  ASSERT_TRUE(WIFEXITED(ending->status)) << "ended by signal " << WTERMSIG(ending->status);
  EXPECT_EQ(WEXITSTATUS(ending->status), GetParam().status);

  // What the terminal holds once it reads again: the restore, after no more than the 4 KB that
  // the terminal's side of the pseudo-terminal had taken in before it stopped reading.
  session.waitQuiet();
  const std::string held = session.sinceMark();
  EXPECT_NE(held.find("\x1B[?1049l"), std::string::npos) << "the alternate screen was not left";
  EXPECT_LT(held.size(), 8192u) << "the queued output was not dropped";
  EXPECT_EQ(readFile(data_ / "QUORBEL.TAX"), tax_);
}

INSTANTIATE_TEST_SUITE_P(Terminal, StalledOutputTest,
                         ::testing::Values(StalledCase{SIGTERM, 143}, StalledCase{SIGHUP, 1}),
                         [](const ::testing::TestParamInfo<StalledCase>& info) {
                           return std::string(info.param.signal == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

}  // namespace
