// The terminal goes away while paytable waits for the operator: the program ends by itself,
// within a second, without spinning, and leaves the tax file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pty_session.h"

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

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HangUpTest : public ::testing::TestWithParam<HangUpCase> {
 protected:
  HangUpTest() {
    data_ = fs::temp_directory_path() /
            ("paytable-hangup-" + std::to_string(::getpid()) + "-" + describe(GetParam()));
    fs::remove_all(data_);
    fs::create_directories(data_);
    for (const char* name : {"QUORBEL.TAX", "QUORBEL.CFG"})
      fs::copy_file(fs::path(SAMPLE_DATA) / name, data_ / name);
    tax_ = readAll(data_ / "QUORBEL.TAX");
  }
  ~HangUpTest() override { fs::remove_all(data_); }

  fs::path data_;
  std::string tax_;
};

// Brings the program to the place where it waits.
void reach(PtySession& session, Where where) {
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
  PtyOptions options;
  options.command = {PAYTABLE_BINARY};
  options.directory = data_.string();
  options.ignoreHangUp = c.how == HangUp::kCloseTerminalWithHangUpIgnored;
  PtySession session(options);
  reach(session, c.where);
  if (HasFatalFailure()) return;

  const double cpuBefore = session.cpuSeconds();
  if (c.how == HangUp::kSignal)
    ASSERT_EQ(::kill(session.pid(), SIGHUP), 0);
  else
    session.hangUp();
  const auto ending = session.waitEnd(10);
  ASSERT_TRUE(ending) << "still running 10 s after the hang-up";
  std::printf("%s: ended %.3f s after the hang-up, using %.3f s of CPU meanwhile\n",
              describe(c).c_str(), ending->seconds, ending->cpuSeconds - cpuBefore);
  EXPECT_LT(ending->seconds, 1.0);
  // The CPU clock of /proc counts in ticks: allow for the one before the hang-up.
  EXPECT_LT(ending->cpuSeconds - cpuBefore, 0.25) << "it spun after the hang-up";
  ASSERT_TRUE(WIFEXITED(ending->status)) << "ended by signal " << WTERMSIG(ending->status);
  EXPECT_EQ(WEXITSTATUS(ending->status), 1);
  EXPECT_EQ(readAll(data_ / "QUORBEL.TAX"), tax_);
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

}  // namespace
